#pragma once

// Delayed work on the main thread. Components with long waits (retry and
// restart delays) take one, so that a test can run those waits on a clock of
// its own instead of sleeping through them.

#include <chrono>
#include <functional>
#include <memory>

namespace vostrel {

class WorkScheduler
{
public:
    // One scheduled piece of work. Destroying it cancels the work unless it
    // already ran; it may be destroyed from inside its own work.
    class Item
    {
    public:
        virtual ~Item() = default;
    };

    virtual ~WorkScheduler() = default;

    // Runs `work` once on the main thread after `delay`, unless the returned
    // item is destroyed first.
    virtual std::unique_ptr<Item> schedule(std::chrono::milliseconds delay,
                                           std::function<void()> work) = 0;
};

// The real clock: one precise single-shot QTimer per item.
class TimerWorkScheduler final : public WorkScheduler
{
public:
    std::unique_ptr<Item> schedule(std::chrono::milliseconds delay,
                                   std::function<void()> work) override;
};

} // namespace vostrel

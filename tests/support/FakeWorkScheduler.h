#pragma once

// A clock for tests: scheduled work waits until the test runs it, and every
// delay asked for is written down.

#include "server/WorkScheduler.h"

#include <QList>

#include <chrono>
#include <memory>

namespace vostrel::test {

class FakeWorkScheduler final : public WorkScheduler
{
public:
    std::unique_ptr<Item> schedule(std::chrono::milliseconds delay,
                                   std::function<void()> work) override;

    // Every delay asked for, in order.
    QList<std::chrono::milliseconds> requested() const { return m_requested; }
    // Delays of the work still waiting, oldest first.
    QList<std::chrono::milliseconds> pending() const;
    // How many items were cancelled before they ran.
    int cancelled() const { return m_cancelled; }
    // Runs the oldest waiting work; false when nothing waits.
    bool runNext();

private:
    struct Entry
    {
        std::chrono::milliseconds delay;
        std::function<void()> work;
        bool done = false;
    };
    class FakeItem;

    QList<std::shared_ptr<Entry>> m_entries;
    QList<std::chrono::milliseconds> m_requested;
    int m_cancelled = 0;
};

} // namespace vostrel::test

/*
 * Keeps each piece of scheduled work in a shared entry. Work runs only when the test calls
 * runNext, and it runs in scheduling order whatever its delay. Each returned item holds a weak
 * pointer to its entry. Destroying the item while the entry still waits marks it done, drops the
 * work and counts one cancellation. Destroying it after the work ran does nothing.
 */
#include "support/FakeWorkScheduler.h"

namespace vostrel::test {

class FakeWorkScheduler::FakeItem final : public WorkScheduler::Item
{
public:
    FakeItem(std::weak_ptr<Entry> entry, int* cancelled)
        : m_entry(std::move(entry)), m_cancelled(cancelled)
    {}
    ~FakeItem() override
    {
        const auto entry = m_entry.lock();
        if (entry && !entry->done) {
            entry->done = true;
            entry->work = nullptr;
            ++*m_cancelled;
        }
    }

private:
    std::weak_ptr<Entry> m_entry;
    int* m_cancelled;
};

std::unique_ptr<WorkScheduler::Item> FakeWorkScheduler::schedule(std::chrono::milliseconds delay,
                                                                 std::function<void()> work)
{
    auto entry = std::make_shared<Entry>(Entry{delay, std::move(work)});
    m_entries.append(entry);
    m_requested.append(delay);
    return std::make_unique<FakeItem>(entry, &m_cancelled);
}

QList<std::chrono::milliseconds> FakeWorkScheduler::pending() const
{
    QList<std::chrono::milliseconds> out;
    for (const auto& entry : m_entries) {
        if (!entry->done)
            out.append(entry->delay);
    }
    return out;
}

bool FakeWorkScheduler::runNext()
{
    for (const auto& entry : m_entries) {
        if (entry->done)
            continue;
        // The entry is marked done before the work runs, so an item dropped inside the work does
        // not count as a cancellation.
        entry->done = true;
        // Taken out first: the work may drop its own item.
        const auto work = std::exchange(entry->work, nullptr);
        const auto keep = entry;
        work();
        return true;
    }
    return false;
}

} // namespace vostrel::test

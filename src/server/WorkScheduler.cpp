/*
 * Backs the real-clock scheduler: each item owns one single-shot precise QTimer whose timeout runs
 * the work. Destroying the item stops the timer, which cancels work that has not run yet.
 */
#include "server/WorkScheduler.h"

#include <QTimer>

namespace vostrel {

namespace {

class TimerItem final : public WorkScheduler::Item
{
public:
    TimerItem(std::chrono::milliseconds delay, std::function<void()> work) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        // The timer is also the context object, so the connection lasts exactly as long as the
        // timer.
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(work));
        m_timer->start(delay);
    }

    ~TimerItem() override
    {
        // The work may be running right now, inside the timer's own signal.
        m_timer->stop();
        // stop() cancels work not yet started; deleteLater keeps the timer alive until its current
        // signal has returned.
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

} // namespace

std::unique_ptr<WorkScheduler::Item> TimerWorkScheduler::schedule(std::chrono::milliseconds delay,
                                                                  std::function<void()> work)
{
    return std::make_unique<TimerItem>(delay, std::move(work));
}

} // namespace vostrel

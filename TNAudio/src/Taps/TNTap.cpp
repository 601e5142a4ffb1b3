// TNTap: delayed starts and stops of a device tap, armed on the tap-management queue.
#include "TNTap.h"

#include <chrono>

namespace {

// Zero, a negative number and NaN all fail the test seconds > 0 and become a zero delay, so an
// arming is never dated in the past. The cast truncates whatever is finer than the queue's own
// tick.
platform::dispatch::Duration delayOf(double seconds)
{
    return std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

} // namespace

std::shared_ptr<TNTap> TNTap::create(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue,
    std::shared_ptr<KSAudiodClient> client)
{
    return std::make_shared<TNTap>(config, std::move(queue), std::move(client));
}

TNTap::TNTap(const HDXTapConfig& config, std::shared_ptr<HDXDispatchQueue> queue, std::shared_ptr<KSAudiodClient> client)
    : HDXTap(config, std::move(queue), std::move(client))
{
}

const std::shared_ptr<platform::dispatch::Queue>& TNTap::tapManagementQueue()
{
    // A function-local static is initialised once even when several threads arrive together.
    // Because the queue is serial, a slow start or stop of one tap holds up the armed work of the
    // others.
    static const auto queue = platform::dispatch::Queue::createSerial("com.velmora.tonara.tapmanagement");
    return queue;
}

void TNTap::startAfter(double seconds)
{
    const auto delay = delayOf(seconds);
    // shared_from_this() needs a tap that a shared_ptr already owns, which create() ensures, so
    // neither arming method may be called from a constructor.
    std::weak_ptr<TNTap> weak = std::static_pointer_cast<TNTap>(shared_from_this());
    auto task = platform::dispatch::WorkItem::create([weak] {
        if (auto tap = weak.lock())
            tap->start();
    });
    {
        // Cancelling the old items, dating the start and storing the new item form one step under
        // the lock, so a reader never sees a date without its task.
        std::lock_guard lock(m_lock);
        if (m_stopTask)
            m_stopTask->cancel();
        m_stopTask.reset();
        m_startDate = platform::dispatch::MonotonicClock::now() + delay;
        if (m_startTask)
            m_startTask->cancel();
        m_startTask = task;
    }
    tapManagementQueue()->after(delay, std::move(task));
}

void TNTap::stopAfter(double seconds)
{
    const auto delay = delayOf(seconds);
    // The item holds the tap and the tap holds the item through m_stopTask, a cycle that lasts
    // while the stop is armed. stop() or a later startAfter() breaks it by clearing the field.
    auto task = platform::dispatch::WorkItem::create([tap = std::static_pointer_cast<TNTap>(shared_from_this())] { tap->stop(); });
    {
        std::lock_guard lock(m_lock);
        if (m_startTask)
            m_startTask->cancel();
        m_startTask.reset();
        m_startDate.reset();
        if (m_stopTask)
            m_stopTask->cancel();
        m_stopTask = task;
    }
    tapManagementQueue()->after(delay, std::move(task));
}

void TNTap::start()
{
    {
        // The running item is the start task itself: cleared, not cancelled.
        std::lock_guard lock(m_lock);
        m_startTask.reset();
        m_startDate.reset();
    }
    // The base class runs outside m_lock, which is not recursive, so it may reach methods of this
    // class that take the lock.
    HDXTap::start();
}

void TNTap::stop()
{
    std::shared_ptr<platform::dispatch::WorkItem> start;
    std::shared_ptr<platform::dispatch::WorkItem> stop;
    {
        std::lock_guard lock(m_lock);
        // Both items move into locals that live until the method returns. The stop item may hold
        // the last reference to this tap, so dropping it here would destroy the tap before
        // HDXTap::stop() has run.
        start = std::move(m_startTask);
        stop = std::move(m_stopTask);
        m_startTask.reset();
        m_stopTask.reset();
        m_startDate.reset();
    }
    if (start)
        start->cancel();
    // The running stop task holds this tap; its cancellation is harmless, since it runs already.
    if (stop)
        stop->cancel();
    HDXTap::stop();
}

std::optional<platform::dispatch::TimePoint> TNTap::startDate() const
{
    std::lock_guard lock(m_lock);
    return m_startDate;
}

bool TNTap::isStartPending() const
{
    std::lock_guard lock(m_lock);
    return m_startTask && !m_startTask->isCancelled();
}

bool TNTap::isStopPending() const
{
    std::lock_guard lock(m_lock);
    return m_stopTask && !m_stopTask->isCancelled();
}

// Group: the outstanding count and its notifications.
#include "platform/Dispatch/Group.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::dispatch {

// Counts outstanding blocks under one monitor; the leave() that brings the count to zero wakes
// waiters and submits the stored notifications. async() enters before it submits, so a wait() that
// follows already counts the block. Each notification is submitted once, and the group can then be
// entered again.
std::shared_ptr<Group> Group::create()
{
    return std::make_shared<Group>(PassKey{});
}

void Group::enter()
{
    auto lock = m_monitor.lock();
    ++m_count;
}

void Group::leave()
{
    std::vector<Notification> due;
    {
        auto lock = m_monitor.lock();
        platform::check(m_count > 0, "a group left more often than entered");
        if (--m_count > 0)
            return;
        due.swap(m_notifications);
        m_monitor.notifyAll();
    }
    // Submitted after the monitor is released, so no queue is called with it held.
    for (auto& notification : due)
        notification.queue->async(std::move(notification.work));
}

void Group::async(const std::shared_ptr<Queue>& queue, Work work)
{
    enter();
    queue->async([self = shared_from_this(), work = std::move(work)]() mutable {
        work();
        // Drops the block and its captures before waiters can wake.
        work = Work();
        self->leave();
    });
}

void Group::notify(const std::shared_ptr<Queue>& queue, Work work)
{
    {
        auto lock = m_monitor.lock();
        if (m_count > 0) {
            m_notifications.push_back(Notification{queue, std::move(work)});
            return;
        }
    }
    queue->async(std::move(work));
}

bool Group::wait(TimePoint deadline)
{
    auto lock = m_monitor.lock();
    return m_monitor.waitUntil(lock, deadline, [&] { return m_count == 0; }, "a group");
}

} // namespace platform::dispatch

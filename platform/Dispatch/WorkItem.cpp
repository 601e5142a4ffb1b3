// WorkItem: cancellation, the single run and the deadlines it is scheduled at.
#include "platform/Dispatch/WorkItem.h"

#include <algorithm>

#include "platform/Dispatch/Queue.h"

namespace platform::dispatch {

std::shared_ptr<WorkItem> WorkItem::create(Work work)
{
    return std::make_shared<WorkItem>(PassKey{}, std::move(work));
}

void WorkItem::cancel()
{
    Work dropped;
    std::vector<Deadline> deadlines;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled.store(true, std::memory_order_release);
        dropped = std::move(m_work);
        deadlines.swap(m_deadlines);
    }
    // Outside our lock: each deadline's action owns a reference to this item,
    // which may be the last one, so nothing of ours is touched after this.
    for (const Deadline& deadline : deadlines)
        Scheduler::shared().cancel(deadline.handle);
}

void WorkItem::perform()
{
    Work work;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled.load(std::memory_order_acquire))
            return;
        work = std::move(m_work);
    }
    if (work)
        work();
}

void WorkItem::scheduleOn(const std::shared_ptr<WorkItem>& item, TimePoint deadline, std::shared_ptr<Queue> queue)
{
    std::lock_guard lock(item->m_mutex);
    if (item->m_cancelled.load(std::memory_order_acquire))
        return;
    const uint64_t ticket = item->m_nextTicket++;
    TimerHandle handle = Scheduler::shared().schedule(deadline,
        [item, ticket, queue = std::move(queue)]() mutable {
            item->deadlineReached(ticket);
            // A cancelled item need not even be queued.
            if (!item->isCancelled())
                queue->async(std::move(item));
        });
    item->m_deadlines.push_back(Deadline{ticket, handle});
}

void WorkItem::deadlineReached(uint64_t ticket)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_deadlines, [ticket](const Deadline& deadline) { return deadline.ticket == ticket; });
}

} // namespace platform::dispatch

// WorkItem: cancellation and the single run.
#include "platform/Dispatch/WorkItem.h"

namespace platform::dispatch {

std::shared_ptr<WorkItem> WorkItem::create(Work work)
{
    return std::make_shared<WorkItem>(PassKey{}, std::move(work));
}

void WorkItem::cancel()
{
    Work dropped;
    std::lock_guard lock(m_mutex);
    m_cancelled.store(true, std::memory_order_release);
    dropped = std::move(m_work);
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

} // namespace platform::dispatch

// Cancellation: the current task's flag and scoped handlers.
#include "platform/Concurrency/Cancellation.h"

namespace platform::concurrency {

bool isCancelled()
{
    detail::TaskRecord* task = detail::currentTask();
    return task && task->isCancelled();
}

void checkCancellation()
{
    if (isCancelled())
        throw CancellationError();
}

TaskPriority currentPriority()
{
    return detail::inheritedPriority();
}

namespace detail {

// The scope shares ownership of the task record, so the destructor can remove the handler from
// that same record without looking up the current task again.
CancellationHandlerScope::CancellationHandlerScope(std::function<void()> handler)
    : m_task(requireCurrentTask().shared_from_this())
{
    m_id = m_task->addCancellationHandler(std::move(handler));
}

CancellationHandlerScope::~CancellationHandlerScope()
{
    // Zero is the id's initial value and stands for no registration, so nothing is removed.
    if (m_id)
        m_task->removeCancellationHandler(m_id);
}

} // namespace detail

} // namespace platform::concurrency

// TaskRecord: cancellation, children and job scheduling of one task.
#include "platform/Concurrency/TaskRecord.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::concurrency::detail {

namespace {

// Runs a task's coroutines as jobs on its executor queue and passes cancellation down to its
// children. schedule() queues a job, the job enters resumeHere(), and t_current names the task for
// the length of that one resumption. The free functions at the end read t_current to find the
// calling task and what a new one inherits. m_mutex guards the state that changes and is released
// before handlers, children or coroutines run.
thread_local TaskRecord* t_current = nullptr;

// The running job's task for the duration of one resumption.
class CurrentTaskScope {
public:
    // Keeps the outer task, so that a resumption nested inside another job on this thread puts it
    // back afterwards.
    explicit CurrentTaskScope(TaskRecord* task) : m_previous(t_current) { t_current = task; }
    ~CurrentTaskScope() { t_current = m_previous; }
    CurrentTaskScope(const CurrentTaskScope&) = delete;
    CurrentTaskScope& operator=(const CurrentTaskScope&) = delete;

private:
    TaskRecord* m_previous;
};

dispatch::QoS qosFor(TaskPriority priority)
{
    switch (priority) {
    case TaskPriority::Background: return dispatch::QoS::Background;
    case TaskPriority::Low: return dispatch::QoS::Utility;
    case TaskPriority::Medium: return dispatch::QoS::Default;
    case TaskPriority::High: return dispatch::QoS::UserInitiated;
    }
    return dispatch::QoS::Default;
}

} // namespace

TaskRecord::TaskRecord(TaskPriority priority, Executor executor)
    : m_priority(priority)
    , m_executor(std::move(executor))
{
}

void TaskRecord::cancel()
{
    std::map<uint64_t, std::function<void()>> handlers;
    std::vector<std::weak_ptr<TaskRecord>> children;
    {
        // The flag and both lists change under one lock, so a handler or child added concurrently
        // is either in the swapped lists or finds m_cancelled set and is dealt with by its adder.
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        handlers.swap(m_handlers);
        children.swap(m_children);
    }
    // Runs unlocked: a handler may call back into this task, and m_mutex is not recursive.
    for (auto& [id, handler] : handlers)
        handler();
    for (auto& weak : children) {
        if (auto child = weak.lock())
            child->cancel();
    }
}

bool TaskRecord::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

uint64_t TaskRecord::addCancellationHandler(std::function<void()> handler)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            // Ids start at 1, which leaves 0 to mean that the handler has already run.
            uint64_t id = m_nextHandlerID++;
            m_handlers.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

// Does not wait for a handler that cancel() has already taken out of the map; the id is then
// simply not found.
void TaskRecord::removeCancellationHandler(uint64_t id)
{
    // Declared before the lock so that it is destroyed after the lock is released.
    std::function<void()> removed;
    std::lock_guard lock(m_mutex);
    if (auto it = m_handlers.find(id); it != m_handlers.end()) {
        // Destroyed outside the lock: a handler may own the last reference to its task.
        removed = std::move(it->second);
        m_handlers.erase(it);
    }
}

void TaskRecord::addChild(const std::shared_ptr<TaskRecord>& child)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled) {
            // Drops children that are gone, so a long-lived parent's list does not grow with each
            // one it ever had.
            std::erase_if(m_children, [](const std::weak_ptr<TaskRecord>& weak) { return weak.expired(); });
            m_children.push_back(child);
            return;
        }
    }
    child->cancel();
}

TaskRecord::Executor TaskRecord::executor() const
{
    std::lock_guard lock(m_mutex);
    return m_executor;
}

void TaskRecord::setExecutor(Executor executor)
{
    std::lock_guard lock(m_mutex);
    m_executor = std::move(executor);
}

void TaskRecord::schedule(std::coroutine_handle<> handle)
{
    // The executor is read here, so a later setExecutor() does not move a job already queued.
    executor()->async([self = shared_from_this(), handle] { self->resumeHere(handle); });
}

void TaskRecord::resumeHere(std::coroutine_handle<> handle)
{
    // The job keeps its task alive while the coroutine runs.
    auto self = shared_from_this();
    CurrentTaskScope scope(this);
    // Returns at the next suspension or at the end, when the frame may already be freed, so the
    // handle is not touched afterwards.
    handle.resume();
}

TaskRecord* currentTask() noexcept
{
    return t_current;
}

std::shared_ptr<TaskRecord> currentTaskShared()
{
    return t_current ? t_current->shared_from_this() : nullptr;
}

TaskRecord& requireCurrentTask()
{
    platform::check(t_current != nullptr, "an asynchronous operation is awaited outside any task");
    return *t_current;
}

TaskRecord::Executor inheritedExecutor()
{
    if (t_current)
        return t_current->executor();
    if (dispatch::Queue::main()->isCurrent())
        return dispatch::Queue::main();
    return globalExecutor(TaskPriority::Medium);
}

TaskPriority inheritedPriority()
{
    return t_current ? t_current->priority() : TaskPriority::Medium;
}

TaskRecord::Executor globalExecutor(TaskPriority priority)
{
    return dispatch::Queue::global(qosFor(priority));
}

} // namespace platform::concurrency::detail

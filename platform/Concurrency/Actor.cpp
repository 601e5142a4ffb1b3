// Actor: serial queues as task executors, and the hops between them.
#include "platform/Concurrency/Actor.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

namespace platform::concurrency {

// Ties tasks to serial queues and moves them by changing the executor recorded in the task. A hop
// goes on without suspending when the task is already on the target; otherwise it records the new
// executor and schedules the coroutine there. A yield schedules it again without changing the
// executor. Hops and yields need a current task.
Actor::Actor(std::string label) : m_queue(dispatch::Queue::createSerial(std::move(label))) { }

Actor::Actor(std::shared_ptr<dispatch::Queue> queue) : m_queue(std::move(queue))
{
    platform::check(m_queue && m_queue->isSerial(), "an actor runs on a serial queue");
}

bool Actor::isCurrent() const
{
    detail::TaskRecord* task = detail::currentTask();
    // A plain block on the same queue has no current task, so this is false there.
    return task && task->executor() == m_queue;
}

Actor& MainActor::shared()
{
    // Never deleted, so it stays valid for code that runs during static destruction.
    static Actor* actor = new Actor(dispatch::Queue::main());
    return *actor;
}

bool HopAwaiter::await_ready() const
{
    return detail::requireCurrentTask().executor() == m_executor;
}

void HopAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    detail::TaskRecord& task = detail::requireCurrentTask();
    // The executor must change before schedule(), or the coroutine would resume on the old one.
    task.setExecutor(m_executor);
    task.schedule(handle);
}

HopAwaiter hopTo(const Actor& actor)
{
    return HopAwaiter(actor.executor());
}

HopAwaiter hopToGlobal()
{
    return HopAwaiter(detail::globalExecutor(detail::requireCurrentTask().priority()));
}

void YieldAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    detail::requireCurrentTask().schedule(handle);
}

} // namespace platform::concurrency

// sleep: a deadline on the task's executor raced against the task's cancellation.
#include "platform/Concurrency/Sleep.h"

#include <atomic>
#include <mutex>

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/TaskRecord.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

namespace platform::concurrency {

namespace detail {

// The deadline and the cancellation race to resume the task; the first one wins.
struct SleepState {
    std::shared_ptr<TaskRecord> task;
    std::coroutine_handle<> handle;
    std::shared_ptr<dispatch::WorkItem> wake;
    std::atomic<bool> resumed{false};
    bool cancelled = false;  // Written by the winner before it resumes the task.
    // The sleeping task may resume on another thread before await_suspend has
    // stored the handler's id; it waits for that under this mutex.
    std::mutex registration;
    uint64_t handlerID = 0;  // Guarded by registration.
};

} // namespace detail

bool SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    detail::TaskRecord& task = detail::requireCurrentTask();
    if (task.isCancelled())
        return false;
    auto state = std::make_shared<detail::SleepState>();
    state->task = task.shared_from_this();
    state->handle = handle;
    m_state = state;
    // The deadline fires on the executor the task sleeps on, so it resumes in place.
    state->wake = dispatch::WorkItem::create([weak = std::weak_ptr<detail::SleepState>(state)] {
        auto state = weak.lock();
        if (!state || state->resumed.exchange(true))
            return;
        state->task->resumeHere(state->handle);
    });
    task.executor()->after(m_deadline, state->wake);
    // Registered last: a cancellation between the check above and here runs
    // the handler at once, which wins the race and resumes the task. The
    // awaiter must not be touched after that.
    std::lock_guard lock(state->registration);
    state->handlerID = task.addCancellationHandler([state] {
        if (state->resumed.exchange(true))
            return;
        state->cancelled = true;
        state->wake->cancel();
        state->task->schedule(state->handle);
    });
    return true;
}

void SleepAwaiter::await_resume()
{
    if (!m_state)
        throw CancellationError();  // Cancelled before it slept.
    std::shared_ptr<detail::SleepState> state = std::move(m_state);
    uint64_t handlerID;
    {
        std::lock_guard lock(state->registration);
        handlerID = state->handlerID;
    }
    if (handlerID)
        state->task->removeCancellationHandler(handlerID);
    if (state->cancelled)
        throw CancellationError();
}

} // namespace platform::concurrency

// Cancellation: cooperative cancellation of the current task, and handlers that run when it comes.
#pragma once

// Cancelling a task only marks it: the task's code looks (isCancelled(),
// checkCancellation()) or is woken by what it waits on (sleep, streams,
// handlers registered here). A handler runs on the thread that cancels, and
// at once when the task was already cancelled before it was registered.
//
//     co_await withTaskCancellationHandler(
//         [](Request& r) -> Async<Reply> { co_return co_await r.reply(); },   // the operation
//         [&request] { request.abort(); },                                    // runs on cancel
//         request);

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/TaskRecord.h"

namespace platform::concurrency {

class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("the task was cancelled") { }
};

// Inside a task; false outside one.
bool isCancelled();
// Throws CancellationError when the current task is cancelled.
void checkCancellation();
// The current task's priority (medium outside any task).
TaskPriority currentPriority();

namespace detail {

// Registers a cancellation handler for one scope of the current task.
class CancellationHandlerScope {
public:
    explicit CancellationHandlerScope(std::function<void()> handler);
    ~CancellationHandlerScope();
    CancellationHandlerScope(const CancellationHandlerScope&) = delete;
    CancellationHandlerScope& operator=(const CancellationHandlerScope&) = delete;

private:
    std::shared_ptr<TaskRecord> m_task;
    uint64_t m_id = 0;
};

} // namespace detail

// Runs operation(args...) with `onCancel` registered on the current task for
// as long as it runs. `onCancel` may run on any thread, concurrently with the
// operation, and at most once; when the task is already cancelled it runs
// before the operation starts.
template<typename Operation, typename... Args>
auto withTaskCancellationHandler(Operation operation, std::function<void()> onCancel, Args... arguments)
    -> Async<detail::AsyncResultOf<Operation, Args...>>
{
    detail::CancellationHandlerScope scope(std::move(onCancel));
    co_return co_await std::invoke(operation, arguments...);
}

} // namespace platform::concurrency

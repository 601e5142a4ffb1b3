// Task<T>: a handle to a running task: unstructured (runTask) or detached (runDetached).
#pragma once

// The contract:
// - runTask(f, args...) starts f(args...) as a new task that inherits the
//   calling code's actor (the executor it runs on; the main actor on the main
//   thread) and priority, but not its cancellation. runDetached() inherits
//   nothing: it runs on a global queue at the given (or medium) priority.
// - f and args are kept by the task until it ends, so f may take its
//   arguments by reference. f must return Async<T>.
// - The task starts as a job on its executor, never inside the call.
// - co_await task (or task.value()) waits for its outcome without passing
//   the awaiting task's cancellation on; cancel() asks the task to stop.
// - Outside any task, isFinished() and result() read the outcome (tests
//   run the World until the task is finished).
//
//     Async<int> answer(int base) { co_await sleep(1s); co_return base + 1; }
//     auto task = runTask(answer, 41);
//     world.advance(1s);     // task.isFinished(), task.result() == 42

#include <coroutine>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Outcome.h"
#include "platform/Concurrency/TaskRecord.h"

namespace platform::concurrency {

namespace detail {

// A task's record together with its outcome and who waits for it.
template<typename T>
class TaskState : public TaskRecord {
public:
    using TaskRecord::TaskRecord;

    // Called once, by the task's own driver.
    virtual void finish(Outcome<T> outcome)
    {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(m_outcomeMutex);
            m_outcome = std::move(outcome);
            waiters.swap(m_waiters);
        }
        for (Waiter& waiter : waiters)
            waiter.task->schedule(waiter.handle);
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_outcomeMutex);
        return m_outcome.isSet();
    }
    T result() const
    {
        std::lock_guard lock(m_outcomeMutex);
        platform::check(m_outcome.isSet(), "a task's result is read before it finished");
        return m_outcome.get();
    }
    // False when finished already; otherwise `handle` of the current task
    // resumes once it is.
    bool addWaiter(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_outcomeMutex);
        if (m_outcome.isSet())
            return false;
        m_waiters.push_back(Waiter{currentTaskShared(), handle});
        return true;
    }

    Async<T> body;  // Until the driver takes it.

private:
    struct Waiter {
        std::shared_ptr<TaskRecord> task;
        std::coroutine_handle<> handle;
    };
    mutable std::mutex m_outcomeMutex;
    Outcome<T> m_outcome;          // Guarded by m_outcomeMutex.
    std::vector<Waiter> m_waiters; // Guarded by m_outcomeMutex.
};

// The callable and its arguments live with the task, so that the body's
// references to them stay valid until it ends.
template<typename State, typename F, typename... Args>
class BoundTask final : public State {
public:
    template<typename... Base>
    BoundTask(F callable, std::tuple<Args...> arguments, Base&&... base)
        : State(std::forward<Base>(base)...)
        , m_callable(std::move(callable))
        , m_arguments(std::move(arguments))
    {
        this->body = invokeKept(m_callable, m_arguments);
    }

private:
    F m_callable;
    std::tuple<Args...> m_arguments;
};

// The outermost coroutine of a task: awaits the body, records the outcome
// and frees itself.
struct Driver {
    struct promise_type {
        Driver get_return_object() noexcept { return Driver{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept { }
        void unhandled_exception() noexcept { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

template<typename T>
Driver drive(std::shared_ptr<TaskState<T>> state)
{
    Outcome<T> outcome;
    try {
        Async<T> body = std::move(state->body);
        if constexpr (std::is_void_v<T>) {
            co_await std::move(body);
            outcome.value.emplace();
        } else {
            T value = co_await std::move(body);
            outcome.value.emplace(std::move(value));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    state->finish(std::move(outcome));
}

template<typename T>
void start(const std::shared_ptr<TaskState<T>>& state)
{
    state->schedule(drive(state).handle);
}

template<typename State, typename F, typename... Args>
std::shared_ptr<State> makeTaskState(TaskPriority priority, TaskRecord::Executor executor, F&& callable, Args&&... arguments)
{
    return std::make_shared<BoundTask<State, std::decay_t<F>, std::decay_t<Args>...>>(std::forward<F>(callable),
        std::tuple<std::decay_t<Args>...>(std::forward<Args>(arguments)...), priority, std::move(executor));
}

template<typename T>
class TaskAwaiter {
public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> state) : m_state(std::move(state)) { }
    bool await_ready() const { return m_state->isFinished(); }
    bool await_suspend(std::coroutine_handle<> handle) { return m_state->addWaiter(handle); }
    T await_resume() const { return m_state->result(); }

private:
    std::shared_ptr<TaskState<T>> m_state;
};

} // namespace detail

template<typename T = void>
class Task {
public:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) { }

    // Any thread.
    void cancel() const { m_state->cancel(); }
    bool isCancelled() const { return m_state->isCancelled(); }
    bool isFinished() const { return m_state->isFinished(); }
    TaskPriority priority() const { return m_state->priority(); }
    // The finished task's value, or its error thrown; reading it earlier is fatal.
    T result() const { return m_state->result(); }

    detail::TaskAwaiter<T> value() const { return detail::TaskAwaiter<T>(m_state); }
    detail::TaskAwaiter<T> operator co_await() const { return value(); }

    friend bool operator==(const Task& a, const Task& b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

template<typename F, typename... Args>
    requires(!std::is_same_v<std::decay_t<F>, TaskPriority>)
auto runTask(F&& callable, Args&&... arguments)
{
    using T = detail::AsyncResultOf<std::decay_t<F>, std::decay_t<Args>...>;
    auto state = detail::makeTaskState<detail::TaskState<T>>(detail::inheritedPriority(), detail::inheritedExecutor(),
        std::forward<F>(callable), std::forward<Args>(arguments)...);
    detail::start<T>(state);
    return Task<T>(state);
}

template<typename F, typename... Args>
auto runTask(TaskPriority priority, F&& callable, Args&&... arguments)
{
    using T = detail::AsyncResultOf<std::decay_t<F>, std::decay_t<Args>...>;
    auto state = detail::makeTaskState<detail::TaskState<T>>(priority, detail::inheritedExecutor(),
        std::forward<F>(callable), std::forward<Args>(arguments)...);
    detail::start<T>(state);
    return Task<T>(state);
}

template<typename F, typename... Args>
auto runDetached(TaskPriority priority, F&& callable, Args&&... arguments)
{
    using T = detail::AsyncResultOf<std::decay_t<F>, std::decay_t<Args>...>;
    auto state = detail::makeTaskState<detail::TaskState<T>>(priority, detail::globalExecutor(priority),
        std::forward<F>(callable), std::forward<Args>(arguments)...);
    detail::start<T>(state);
    return Task<T>(state);
}

template<typename F, typename... Args>
    requires(!std::is_same_v<std::decay_t<F>, TaskPriority>)
auto runDetached(F&& callable, Args&&... arguments)
{
    return runDetached(TaskPriority::Medium, std::forward<F>(callable), std::forward<Args>(arguments)...);
}

} // namespace platform::concurrency

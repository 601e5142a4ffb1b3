// CheckedContinuation: resumes a suspended task from callback code, exactly once, from any thread.
#pragma once

// withCheckedContinuation<T>(start) suspends the current task and calls
// start(continuation) at once; whoever holds the continuation resumes the
// task with a value or an error. The task continues on its own executor.
// Resuming twice is a programming fault that stops the process; dropping
// every copy without resuming leaves the task suspended for good and says so
// on standard error.
//
//     int value = co_await withCheckedContinuation<int>([&](CheckedContinuation<int> c) {
//         device.read([c](int v) { c.resume(v); });
//     });

#include <coroutine>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/Concurrency/Outcome.h"
#include "platform/Concurrency/TaskRecord.h"
#include "platform/Foundation/Check.h"

namespace platform::concurrency {

namespace detail {

template<typename T>
struct ContinuationState {
    std::shared_ptr<TaskRecord> task;
    std::coroutine_handle<> handle;
    std::mutex mutex;
    bool resumed = false;  // Guarded by mutex.
    Outcome<T> outcome;    // Written by the one resumer before the task resumes.

    void resume(Outcome<T> result)
    {
        {
            std::lock_guard lock(mutex);
            platform::check(!resumed, "a checked continuation is resumed more than once");
            resumed = true;
        }
        outcome = std::move(result);
        task->schedule(handle);
    }
};

// Shared by the copies of one continuation; its end tells of a leak.
template<typename T>
struct ContinuationHandle {
    explicit ContinuationHandle(std::shared_ptr<ContinuationState<T>> s) : state(std::move(s)) { }
    ContinuationHandle(const ContinuationHandle&) = delete;
    ContinuationHandle& operator=(const ContinuationHandle&) = delete;
    std::shared_ptr<ContinuationState<T>> state;
    ~ContinuationHandle()
    {
        std::lock_guard lock(state->mutex);
        if (!state->resumed)
            std::fputs("a checked continuation was dropped without being resumed; its task stays suspended\n", stderr);
    }
};

} // namespace detail

template<typename T = void>
class CheckedContinuation {
public:
    explicit CheckedContinuation(std::shared_ptr<detail::ContinuationState<T>> state)
        : m_handle(std::make_shared<detail::ContinuationHandle<T>>(std::move(state)))
    {
    }

    // Any thread, once in all.
    template<typename U = T>
        requires(!std::is_void_v<U>)
    void resume(U value) const
    {
        detail::Outcome<T> outcome;
        outcome.value.emplace(std::move(value));
        m_handle->state->resume(std::move(outcome));
    }
    void resume() const
        requires std::is_void_v<T>
    {
        detail::Outcome<T> outcome;
        outcome.value.emplace();
        m_handle->state->resume(std::move(outcome));
    }
    void resumeThrowing(std::exception_ptr error) const
    {
        detail::Outcome<T> outcome;
        outcome.error = std::move(error);
        m_handle->state->resume(std::move(outcome));
    }
    template<typename E>
    void resumeThrowing(E error) const
    {
        resumeThrowing(std::make_exception_ptr(std::move(error)));
    }

private:
    std::shared_ptr<detail::ContinuationHandle<T>> m_handle;
};

template<typename T, typename Start>
class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(Start start) : m_start(std::move(start)) { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = std::make_shared<detail::ContinuationState<T>>();
        state->task = detail::requireCurrentTask().shared_from_this();
        state->handle = handle;
        m_state = state;
        // The task may resume on another thread before start() returns:
        // nothing of this awaiter is used after the call.
        Start start = std::move(m_start);
        start(CheckedContinuation<T>(std::move(state)));
    }
    T await_resume() { return m_state->outcome.take(); }

private:
    Start m_start;
    std::shared_ptr<detail::ContinuationState<T>> m_state;
};

template<typename T = void, typename Start>
ContinuationAwaiter<T, std::decay_t<Start>> withCheckedContinuation(Start&& start)
{
    return ContinuationAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

} // namespace platform::concurrency

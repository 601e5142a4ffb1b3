// Async<T>: the return type of an asynchronous function; a lazy coroutine that runs when awaited.
#pragma once

// The contract:
// - Calling an asynchronous function creates its frame and runs nothing;
//   `co_await f(...)` starts it inside the awaiting task, on the awaiting
//   code's executor, and resumes the caller with its value or error.
// - An asynchronous function that hops elsewhere (hopTo(actor), hopToGlobal())
//   goes back to its caller's executor when it returns, so every function
//   continues where it was isolated, whatever its callees did.
// - Only a task awaits: the outermost function runs as a task (runTask(),
//   runDetached(), TaskGroup::addTask()).
//
// With g++ 12 a coroutine lambda loses its captures at its first suspension:
// write coroutine lambdas without captures, passing what they need as
// parameters, and keep co_await out of conditional expressions and braced
// initialisers.
//
//     Async<int> twice(int x) { co_await sleep(1s); co_return 2 * x; }
//     Async<void> caller() { int y = co_await twice(21); ... }

#include <coroutine>
#include <exception>
#include <functional>
#include <tuple>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/Concurrency/TaskRecord.h"
#include "platform/Foundation/Check.h"

namespace platform::concurrency {

template<typename T = void>
class [[nodiscard]] Async;

namespace detail {

struct AsyncPromiseBase {
    std::coroutine_handle<> continuation;
    TaskRecord::Executor callerExecutor;
    std::exception_ptr error;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template<typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
        {
            AsyncPromiseBase& promise = handle.promise();
            TaskRecord& task = requireCurrentTask();
            if (task.executor() == promise.callerExecutor)
                return promise.continuation;
            // Back to where the caller was isolated. The caller may resume
            // (and destroy this frame) before schedule() returns, so nothing
            // here is touched after it.
            std::coroutine_handle<> continuation = promise.continuation;
            task.setExecutor(std::move(promise.callerExecutor));
            task.schedule(continuation);
            return std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };

    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    void rethrowIfFailed() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

template<typename T>
struct AsyncPromise : AsyncPromiseBase {
    std::optional<T> value;
    Async<T> get_return_object() noexcept;
    template<typename U>
        requires std::is_convertible_v<U&&, T>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
    T take()
    {
        rethrowIfFailed();
        return std::move(*value);
    }
};

template<>
struct AsyncPromise<void> : AsyncPromiseBase {
    Async<void> get_return_object() noexcept;
    void return_void() noexcept { }
    void take() { rethrowIfFailed(); }
};

} // namespace detail

template<typename T>
class [[nodiscard]] Async {
public:
    using promise_type = detail::AsyncPromise<T>;
    using value_type = T;
    using Handle = std::coroutine_handle<promise_type>;

    // Empty: holds no call, and awaiting it is fatal.
    Async() noexcept = default;
    Async(Async&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) { }
    Async& operator=(Async&& other) noexcept
    {
        if (this != &other) {
            destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Async() { destroy(); }

    class Awaiter {
    public:
        explicit Awaiter(Handle handle) : m_handle(handle) { }
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller)
        {
            platform::check(m_handle && !m_handle.done(), "an asynchronous call is awaited twice");
            promise_type& promise = m_handle.promise();
            promise.continuation = caller;
            promise.callerExecutor = detail::requireCurrentTask().executor();
            return m_handle;
        }
        T await_resume() { return m_handle.promise().take(); }

    private:
        Handle m_handle;
    };

    Awaiter operator co_await() & noexcept { return Awaiter(m_handle); }
    Awaiter operator co_await() && noexcept { return Awaiter(m_handle); }

private:
    friend promise_type;
    explicit Async(Handle handle) noexcept : m_handle(handle) { }
    void destroy()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }
    Handle m_handle{};
};

namespace detail {

template<typename T>
Async<T> AsyncPromise<T>::get_return_object() noexcept
{
    return Async<T>(Async<T>::Handle::from_promise(*this));
}

inline Async<void> AsyncPromise<void>::get_return_object() noexcept
{
    return Async<void>(Async<void>::Handle::from_promise(*this));
}

// Calls a callable kept with its arguments: they are passed as lvalues, so
// that the callable may take them by reference, unless it takes one by value
// that cannot be copied; then all are moved in (a task calls it once).
template<typename F, typename... Args>
decltype(auto) invokeKept(F& callable, std::tuple<Args...>& arguments)
{
    if constexpr (std::is_invocable_v<F&, Args&...>)
        return std::apply(callable, arguments);
    else
        return std::apply([&callable](Args&... kept) { return std::invoke(callable, std::move(kept)...); }, arguments);
}

// The value type of the Async that a kept callable returns.
template<typename F, typename... Args>
using AsyncResultOf = typename decltype(invokeKept(std::declval<F&>(), std::declval<std::tuple<Args...>&>()))::value_type;

} // namespace detail

} // namespace platform::concurrency

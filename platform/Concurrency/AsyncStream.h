// AsyncStream<T>: values handed from any thread to one consuming task, buffered without bound.
#pragma once

// The contract:
// - makeStream<T>() gives the stream (for the consumer) and its continuation
//   (for producers, copyable, any thread). yield() buffers a value; finish()
//   ends the stream, optionally with an error the consumer's next() throws
//   after the buffered values.
// - co_await stream.next() gives the next value, or nothing at the end. The
//   consuming task's cancellation ends the stream: next() then gives nothing.
// - The termination handler runs once, when the stream ends by finish(), by
//   the consumer's cancellation or by the stream's destruction; later
//   yields are dropped.
//
//     auto [stream, continuation] = makeStream<int>();
//     continuation.onTermination([] { ... });
//     continuation.yield(1);
//     while (true) { std::optional<int> v = co_await stream.next(); if (!v) break; ... }

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/Concurrency/TaskRecord.h"

namespace platform::concurrency {

namespace detail {

template<typename T>
class StreamState {
public:
    // False when the stream has ended; the value is dropped then.
    bool yield(T value)
    {
        Resumption resumption;
        {
            std::lock_guard lock(m_mutex);
            if (m_ended)
                return false;
            m_buffer.push_back(std::move(value));
            resumption = takeWaiter();
        }
        resumption.run();
        return true;
    }
    void finish(std::exception_ptr error) { end(std::move(error), false); }
    // The consumer gives up (cancelled, or the stream destroyed).
    void cancel() { end(nullptr, true); }

    void setTermination(std::function<void()> handler)
    {
        bool endedAlready;
        {
            std::lock_guard lock(m_mutex);
            endedAlready = m_ended;
            if (!endedAlready)
                m_termination = std::move(handler);
        }
        if (endedAlready && handler)
            handler();
    }

    bool isReady() const
    {
        std::lock_guard lock(m_mutex);
        return !m_buffer.empty() || m_ended;
    }
    bool wait(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_mutex);
        if (!m_buffer.empty() || m_ended)
            return false;
        m_waiterTask = currentTaskShared();
        m_waiter = handle;
        return true;
    }
    // Nothing at the end; throws the stream's error once the buffer is empty.
    std::optional<T> take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_buffer.empty()) {
            T value = std::move(m_buffer.front());
            m_buffer.pop_front();
            return value;
        }
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
        return std::nullopt;
    }

private:
    struct Resumption {
        std::shared_ptr<TaskRecord> task;
        std::coroutine_handle<> handle;
        void run()
        {
            if (handle)
                task->schedule(handle);
        }
    };
    Resumption takeWaiter()
    {
        return Resumption{std::move(m_waiterTask), std::exchange(m_waiter, {})};
    }
    void end(std::exception_ptr error, bool dropBuffered)
    {
        Resumption resumption;
        std::function<void()> termination;
        {
            std::lock_guard lock(m_mutex);
            if (m_ended)
                return;
            m_ended = true;
            m_error = std::move(error);
            if (dropBuffered) {
                m_buffer.clear();
                m_error = nullptr;
            }
            termination = std::move(m_termination);
            resumption = takeWaiter();
        }
        if (termination)
            termination();
        resumption.run();
    }

    mutable std::mutex m_mutex;
    std::deque<T> m_buffer;               // Guarded by m_mutex.
    bool m_ended = false;                 // Guarded by m_mutex.
    std::exception_ptr m_error;           // Guarded by m_mutex.
    std::function<void()> m_termination;  // Guarded by m_mutex.
    std::shared_ptr<TaskRecord> m_waiterTask;  // Guarded by m_mutex.
    std::coroutine_handle<> m_waiter;          // Guarded by m_mutex.
};

template<typename T>
class StreamNextAwaiter {
public:
    explicit StreamNextAwaiter(std::shared_ptr<StreamState<T>> state) : m_state(std::move(state)) { }
    bool await_ready() const { return m_state->isReady(); }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        TaskRecord& task = requireCurrentTask();
        // The consumer's cancellation ends the stream, which wakes it.
        m_handlerID = task.addCancellationHandler([state = m_state] { state->cancel(); });
        m_task = task.shared_from_this();
        if (!m_state->wait(handle)) {
            removeHandler();
            return false;
        }
        return true;
    }
    std::optional<T> await_resume()
    {
        removeHandler();
        return m_state->take();
    }

private:
    void removeHandler()
    {
        if (m_handlerID)
            m_task->removeCancellationHandler(std::exchange(m_handlerID, 0));
    }
    std::shared_ptr<StreamState<T>> m_state;
    std::shared_ptr<TaskRecord> m_task;
    uint64_t m_handlerID = 0;
};

} // namespace detail

template<typename T>
class StreamContinuation {
public:
    explicit StreamContinuation(std::shared_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) { }

    // Any thread. False when the stream has ended and the value was dropped.
    bool yield(T value) const { return m_state->yield(std::move(value)); }
    void finish() const { m_state->finish(nullptr); }
    void finish(std::exception_ptr error) const { m_state->finish(std::move(error)); }
    // Runs once the stream ends; at once when it has already.
    void onTermination(std::function<void()> handler) const { m_state->setTermination(std::move(handler)); }

private:
    std::shared_ptr<detail::StreamState<T>> m_state;
};

template<typename T>
class AsyncStream {
public:
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state) : m_state(std::move(state)) { }
    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept
    {
        if (this != &other) {
            end();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ~AsyncStream() { end(); }

    // Inside the consuming task.
    detail::StreamNextAwaiter<T> next() { return detail::StreamNextAwaiter<T>(m_state); }

private:
    void end()
    {
        if (m_state)
            std::exchange(m_state, nullptr)->cancel();
    }
    std::shared_ptr<detail::StreamState<T>> m_state;
};

template<typename T>
std::pair<AsyncStream<T>, StreamContinuation<T>> makeStream()
{
    auto state = std::make_shared<detail::StreamState<T>>();
    return {AsyncStream<T>(state), StreamContinuation<T>(state)};
}

} // namespace platform::concurrency

// TaskGroup: child tasks of the current task, collected in the order they finish.
#pragma once

// The contract:
// - withTaskGroup<T>(body, args...) runs body(group, args...) (an Async) in
//   the current task and then waits until every child has finished, so no
//   child outlives the call. When the body throws, the remaining children
//   are cancelled first and the error is passed on once they have finished.
// - addTask(f, args...) starts a child on a global queue, at the group
//   owner's priority unless given. Children are cancelled with the owner
//   and by cancelAll(); a child added to a cancelled group starts cancelled.
// - co_await group.next() gives the next finished child's value in order of
//   completion, or nothing when no child is left; a child's error is thrown
//   there. waitForAll() waits for the rest, throwing the first error.
//
//     Async<int> fastest(TaskGroup<int>& group, int timeoutMs) {
//         group.addTask(answer);
//         group.addTask(timeOut, timeoutMs);   // throws when it expires
//         std::optional<int> first = co_await group.next();
//         group.cancelAll();
//         co_return *first;
//     }
//     int value = co_await withTaskGroup<int>(fastest, 500);

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Concurrency/Task.h"

namespace platform::concurrency {

namespace detail {

template<typename T>
class GroupState {
public:
    // A child started; called before it can finish.
    void childStarted(const std::shared_ptr<TaskRecord>& child)
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
        std::erase_if(m_children, [](const std::weak_ptr<TaskRecord>& weak) { return weak.expired(); });
        m_children.push_back(child);
    }
    void childFinished(Outcome<T> outcome)
    {
        std::shared_ptr<TaskRecord> waiterTask;
        std::coroutine_handle<> waiter;
        {
            std::lock_guard lock(m_mutex);
            --m_running;
            m_finished.push_back(std::move(outcome));
            waiterTask = std::move(m_waiterTask);
            waiter = std::exchange(m_waiter, {});
        }
        if (waiter)
            waiterTask->schedule(waiter);
    }
    void cancelAll()
    {
        std::vector<std::weak_ptr<TaskRecord>> children;
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
            children = m_children;
        }
        for (auto& weak : children) {
            if (auto child = weak.lock())
                child->cancel();
        }
    }
    bool isCancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    bool isEmpty() const
    {
        std::lock_guard lock(m_mutex);
        return m_running == 0 && m_finished.empty();
    }
    // True when next() can answer now.
    bool isReady() const
    {
        std::lock_guard lock(m_mutex);
        return !m_finished.empty() || m_running == 0;
    }
    // False when next() can answer now; otherwise `handle` resumes once a child finishes.
    bool wait(std::coroutine_handle<> handle)
    {
        std::lock_guard lock(m_mutex);
        if (!m_finished.empty() || m_running == 0)
            return false;
        m_waiterTask = currentTaskShared();
        m_waiter = handle;
        return true;
    }
    std::optional<Outcome<T>> takeFinished()
    {
        std::lock_guard lock(m_mutex);
        if (m_finished.empty())
            return std::nullopt;
        Outcome<T> outcome = std::move(m_finished.front());
        m_finished.pop_front();
        return outcome;
    }

private:
    mutable std::mutex m_mutex;
    size_t m_running = 0;                              // Guarded by m_mutex.
    std::deque<Outcome<T>> m_finished;                 // Guarded by m_mutex.
    std::vector<std::weak_ptr<TaskRecord>> m_children; // Guarded by m_mutex.
    bool m_cancelled = false;                          // Guarded by m_mutex.
    std::shared_ptr<TaskRecord> m_waiterTask;          // Guarded by m_mutex.
    std::coroutine_handle<> m_waiter;                  // Guarded by m_mutex.
};

// A child task reports its outcome to its group.
template<typename T>
class ChildTaskState : public TaskState<T> {
public:
    ChildTaskState(std::shared_ptr<GroupState<T>> group, TaskPriority priority, TaskRecord::Executor executor)
        : TaskState<T>(priority, std::move(executor))
        , m_group(std::move(group))
    {
    }

    // No one awaits a child itself: its outcome goes to the group alone.
    void finish(Outcome<T> outcome) override { m_group->childFinished(std::move(outcome)); }

private:
    std::shared_ptr<GroupState<T>> m_group;
};

// Outcome<T>::get() rethrows; a group hands the outcome on as it is.
template<typename T>
class NextAwaiter {
public:
    explicit NextAwaiter(std::shared_ptr<GroupState<T>> group) : m_group(std::move(group)) { }
    bool await_ready() const { return m_group->isReady(); }
    bool await_suspend(std::coroutine_handle<> handle) { return m_group->wait(handle); }
    std::optional<Stored<T>> await_resume()
    {
        std::optional<Outcome<T>> outcome = m_group->takeFinished();
        if (!outcome)
            return std::nullopt;
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        return std::move(outcome->value);
    }

private:
    std::shared_ptr<GroupState<T>> m_group;
};

} // namespace detail

template<typename T>
class TaskGroup {
public:
    // Made by withTaskGroup() only.
    explicit TaskGroup(std::shared_ptr<detail::TaskRecord> owner)
        : m_owner(std::move(owner))
        , m_state(std::make_shared<detail::GroupState<T>>())
    {
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    template<typename F, typename... Args>
        requires(!std::is_same_v<std::decay_t<F>, TaskPriority>)
    void addTask(F&& callable, Args&&... arguments)
    {
        addTask(m_owner->priority(), std::forward<F>(callable), std::forward<Args>(arguments)...);
    }
    template<typename F, typename... Args>
    void addTask(TaskPriority priority, F&& callable, Args&&... arguments)
    {
        auto child = std::make_shared<detail::BoundTask<detail::ChildTaskState<T>, std::decay_t<F>, std::decay_t<Args>...>>(
            std::forward<F>(callable), std::tuple<std::decay_t<Args>...>(std::forward<Args>(arguments)...), m_state,
            priority, detail::globalExecutor(priority));
        m_state->childStarted(child);
        m_owner->addChild(child);
        if (m_state->isCancelled())
            child->cancel();
        detail::start<T>(child);
    }

    // co_await: the next child's value (for void children, an empty marker), or nothing.
    detail::NextAwaiter<T> next() { return detail::NextAwaiter<T>(m_state); }
    Async<void> waitForAll()
    {
        for (;;) {
            auto finished = co_await next();
            if (!finished)
                co_return;
        }
    }

    void cancelAll() { m_state->cancelAll(); }
    bool isCancelled() const { return m_state->isCancelled() || m_owner->isCancelled(); }
    // No child running and none left to collect.
    bool isEmpty() const { return m_state->isEmpty(); }

    // Waits for every child, ignoring outcomes: the end of withTaskGroup().
    Async<void> drain()
    {
        for (;;) {
            bool childLeft = true;
            try {
                auto finished = co_await next();
                childLeft = finished.has_value();
            } catch (...) {
            }
            if (!childLeft)
                co_return;
        }
    }

private:
    std::shared_ptr<detail::TaskRecord> m_owner;
    std::shared_ptr<detail::GroupState<T>> m_state;
};

template<typename T, typename Body, typename... Args>
auto withTaskGroup(Body body, Args... arguments)
    -> Async<detail::AsyncResultOf<Body, TaskGroup<T>&, Args...>>
{
    using R = detail::AsyncResultOf<Body, TaskGroup<T>&, Args...>;
    TaskGroup<T> group(detail::requireCurrentTask().shared_from_this());
    detail::Outcome<R> outcome;
    try {
        if constexpr (std::is_void_v<R>) {
            co_await std::invoke(body, group, arguments...);
            outcome.value.emplace();
        } else {
            R value = co_await std::invoke(body, group, arguments...);
            outcome.value.emplace(std::move(value));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (outcome.error)
        group.cancelAll();
    co_await group.drain();
    co_return outcome.take();
}

} // namespace platform::concurrency

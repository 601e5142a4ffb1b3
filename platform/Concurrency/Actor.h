// Actor and MainActor: serial executors a task hops onto; re-entrant at every suspension.
#pragma once

// An actor runs one job at a time on its own serial queue. Code isolated to
// it starts with `co_await hopTo(actor)`; from there until the function
// returns (or hops again) it runs on the actor, and its caller continues
// where it was when it returns. While an isolated function is suspended
// (sleeping, awaiting another task) other jobs run on the actor, so state
// read before a suspension may have changed after it.
//
// The main actor is the main queue's executor: its jobs and main-queue
// blocks share one first-in, first-out order.
//
//     class Counter : public Actor {
//     public:
//         Counter() : Actor("Counter") { }
//         Async<int> increment() { co_await hopTo(*this); co_return ++m_count; }
//     private:
//         int m_count = 0;   // Isolated to the actor.
//     };

#include <coroutine>
#include <memory>
#include <string>

#include "platform/Concurrency/TaskRecord.h"

namespace platform::dispatch {
class Queue;
}

namespace platform::concurrency {

class Actor {
public:
    explicit Actor(std::string label);
    // An actor on `queue`, which must be serial (the main queue for the main actor).
    explicit Actor(std::shared_ptr<dispatch::Queue> queue);
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    const std::shared_ptr<dispatch::Queue>& executor() const { return m_queue; }
    // True when the calling code is a task job on this actor.
    bool isCurrent() const;

private:
    std::shared_ptr<dispatch::Queue> m_queue;
};

class MainActor {
public:
    static Actor& shared();
    static bool isCurrent() { return shared().isCurrent(); }
};

// Moves the current task onto `executor`; ready at once when it is there already.
class HopAwaiter {
public:
    explicit HopAwaiter(std::shared_ptr<dispatch::Queue> executor) : m_executor(std::move(executor)) { }
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }

private:
    std::shared_ptr<dispatch::Queue> m_executor;
};

HopAwaiter hopTo(const Actor& actor);
// Off any actor, onto the global queue of the current task's priority.
HopAwaiter hopToGlobal();

// Lets other jobs of the current executor run before the task goes on.
class YieldAwaiter {
public:
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept { }
};

inline YieldAwaiter yield()
{
    return {};
}

} // namespace platform::concurrency

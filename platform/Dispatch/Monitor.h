// Monitor: a mutex with a condition whose waits the test World can see and time out.
#pragma once

// Use it wherever a thread must block until another one says so. Unlike
// std::condition_variable, a Monitor's waits are managed: while a managed
// thread waits here the World counts it idle, and a deadline is on the
// MonotonicClock, so under test it passes when the virtual clock reaches it.
//
//     platform::dispatch::Monitor monitor;
//     bool ready = false;                            // Guarded by monitor.
//     auto lock = monitor.lock();
//     if (!monitor.waitUntil(lock, deadline, [&] { return ready; }, "the reply"))
//         ...;                                       // Timed out.
//
// Waits return only when notified or timed out, never spuriously; still check
// the condition, since another thread may have taken what was announced.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/InlineMutex.h"

namespace platform::dispatch {

class ThreadRecord;

class Monitor {
public:
    using Lock = std::unique_lock<InlineMutex>;

    Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    [[nodiscard]] Lock lock();
    InlineMutex& mutex();

    // `lock` must hold this monitor. Releases it while waiting.
    void wait(Lock& lock, const char* what = "a monitor");
    // False when the deadline passed before a notification.
    bool waitUntil(Lock& lock, TimePoint deadline, const char* what = "a monitor");

    template<typename Predicate>
    void wait(Lock& lock, Predicate predicate, const char* what = "a monitor")
    {
        while (!predicate())
            wait(lock, what);
    }
    // The predicate's value at the end: false only when it still fails at the deadline.
    template<typename Predicate>
    bool waitUntil(Lock& lock, TimePoint deadline, Predicate predicate, const char* what = "a monitor")
    {
        while (!predicate()) {
            if (!waitUntil(lock, deadline, what))
                return predicate();
        }
        return true;
    }

    // The lock must be held. Wakes the longest waiter, or every waiter.
    void notifyOne();
    void notifyAll();

    // Threads a notify took off the waiters, woken only when this goes away.
    // Declared before the lock, that is once the lock is released, so a woken
    // thread does not at once block on the lock its waker still holds:
    //
    //     Monitor::Wakeups wakeups;
    //     auto lock = monitor.lock();
    //     ...
    //     monitor.notifyAll(wakeups);
    //
    // A thread taken off stays counted idle until then. It has room for a
    // few; a notify beyond them wakes at once.
    class Wakeups {
    public:
        Wakeups() = default;
        Wakeups(const Wakeups&) = delete;
        Wakeups& operator=(const Wakeups&) = delete;
        ~Wakeups();

    private:
        friend class Monitor;
        static constexpr size_t kCapacity = 4;
        std::array<ThreadRecord*, kCapacity> m_threads{};
        size_t m_count = 0;
    };
    void notifyOne(Wakeups& wakeups);
    void notifyAll(Wakeups& wakeups);

private:
    struct Waiter;
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace platform::dispatch

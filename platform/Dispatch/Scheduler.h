// Scheduler: the layer's core: thread records, parking, the activity count and the deadline heap.
#pragma once

// Not for system code: queues, waits, run loops and timers build on this, and
// other stand-ins may use IdleScope (IdleScope.h) and Thread (Thread.h) for their own threads.
//
// How a World stays deterministic with real threads: every thread started by
// this layer is *managed* and counts as active except while it is parked in
// one of our waits. Whoever wakes a parked thread counts it active again at
// that moment, so "no managed thread is active" (quiescence) is never seen
// while a wake-up is in flight. The main thread is never counted: it is the
// pump that waits for quiescence and then moves the virtual clock to the next
// deadline of the heap.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/epoll.h>
#include <sys/types.h>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/ThreadRecord.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

// A deadline in the heap; cancel() takes it out again.
struct TimerHandle {
    TimePoint deadline{};
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

// Descriptors a park also waits on: an epoll descriptor whose events carry
// their own keys, with `wakeFd`, an eventfd under key 0, among them, which
// unpark() writes. The events found (the eventfd's left out and drained) are
// written to `events`, their count to `ready`.
struct PollWait {
    int epollFd = -1;
    int wakeFd = -1;
    epoll_event* events = nullptr;
    int capacity = 0;
    int ready = 0;

    // Keeps the first `count` events but the eventfd's, whose wake-ups it
    // drains, as `ready`.
    void keepReady(int count);
};

class Scheduler {
public:
    static Scheduler& shared();

    // Blocks the calling thread until unpark() or until the real deadline
    // passes; true when woken by unpark. A managed thread stops counting as
    // active while parked. `what` names the wait in dumps. With `poll`, a
    // descriptor of it that is ready ends the wait too (true, poll->ready > 0):
    // that is a real event, so the thread counts itself active again, as at a
    // time-out.
    bool park(ThreadRecord& thread, TimePoint realDeadline, const char* what, PollWait* poll = nullptr);
    // Wakes `thread`, or makes its next park() return at once.
    void unpark(ThreadRecord& thread);
    // A wake-up decided under some lock and given after it is released:
    // holdForWake() while `thread` surely lives (it waits for that lock),
    // then unparkHeld(). A thread's record outlives every wake-up held for it.
    void holdForWake(ThreadRecord& thread);
    void unparkHeld(ThreadRecord& thread);
    // Consumes a wake-up left for `thread` by unpark(); true when there was one.
    bool takeWakeUp(ThreadRecord& thread);

    // Runs `action` once the clock reaches `deadline`: on the timer thread when
    // real, on the main thread's pump when virtual. Actions must be short and
    // must not block (they enqueue work or wake waiters). Equal deadlines fire
    // in the order they were scheduled.
    TimerHandle schedule(TimePoint deadline, Work action);
    // True when the action had not fired yet and now never will.
    bool cancel(TimerHandle handle);
    std::optional<TimePoint> nextDeadline();

    // Virtual clock, main thread: runs every action whose deadline has come.
    void fireDue();
    // Virtual clock, main thread, nothing to do: when all managed threads are
    // parked, moves the clock to the next deadline (at most `limit`) and fires
    // it; otherwise parks until something changes. Fails the process with a
    // dump when the real-time watchdog expires or when nothing can ever happen.
    // With `poll`, its descriptors end a park too, and with them nothing is
    // ever said to be unable to happen.
    void mainIdleStep(TimePoint limit, const char* what, PollWait* poll = nullptr);

    int activeCount() const { return m_active.load(std::memory_order_acquire); }
    bool isQuiescent() const { return activeCount() == 0; }

    // The thread that pumps the main run loop.
    ThreadRecord* mainThread() const { return m_main.load(std::memory_order_acquire); }
    void setMainThread(ThreadRecord* record) { m_main.store(record, std::memory_order_release); }

    // A managed thread is about to start (counted active from now) or has ended.
    void managedThreadStarting();
    void managedThreadEnded();
    bool anyManagedThreadStarted() const { return m_startedAny.load(); }

    void markActive();
    void markInactive();

    void registerThread(ThreadRecord* record);
    void unregisterThread(ThreadRecord* record);

    // Every managed thread and what it waits on, the heap and the counters.
    std::string dump();

    // Real time the pump waits for progress before failing a hung test.
    void setWatchdog(Duration limit) { m_watchdog = limit; }
    Duration watchdog() const { return m_watchdog.load(); }
    // Drops every pending deadline (a World ending).
    void clearDeadlines();
    // Tells the real timer thread that the clock mode changed.
    void clockModeChanged();

private:
    Scheduler() = default;
    void timerThreadBody();
    void ensureTimerThread();

    std::atomic<int> m_active{0};
    std::atomic<bool> m_startedAny{false};
    std::atomic<ThreadRecord*> m_main{nullptr};
    std::atomic<Duration> m_watchdog{std::chrono::seconds(30)};

    std::mutex m_heapMutex;
    std::map<std::pair<TimePoint, uint64_t>, Work> m_heap;  // Guarded by m_heapMutex.
    uint64_t m_nextId = 1;                                   // Guarded by m_heapMutex.
    ThreadRecord* m_timerThread = nullptr;                   // Guarded by m_heapMutex.

    std::mutex m_registryMutex;
    std::vector<ThreadRecord*> m_threads;  // Guarded by m_registryMutex.
};

} // namespace platform::dispatch

// RunLoop: a thread's loop of performs, timers and ordered idle (before-waiting) observers, with modes.
#pragma once

// The main run loop serves the main queue (Queue::main()) in its common modes.
// A run loop runs only on its own thread: run(), runInMode() and currentMode()
// are for that thread; perform(), addTimer(), stop() and the observer calls
// may come from any thread.
//
//     auto timer = RunLoopTimer::create(MonotonicClock::now() + 5s, 0s, [](RunLoopTimer&) { ... });
//     RunLoop::main().addTimer(timer, RunLoop::kCommonModes);
//     RunLoop::main().addIdleObserver([] { ... });
//     auto watch = RunLoop::current().addReadWatch(fd, [] { ... read(fd) ... });
//
// A loop with read watches waits on their descriptors itself (epoll, beside an
// eventfd for its wake-ups) and calls their handlers on its own thread: no
// other thread is woken between a descriptor and its handler.
//
// Under test the World pumps the main run loop in the default mode; a nested
// runInMode() on the main thread moves the virtual clock itself when every
// managed thread waits (see Scheduler.h).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/Work.h"

namespace platform::dispatch {

class RunLoop {
public:
    static constexpr const char* kDefaultMode = "default";
    static constexpr const char* kCommonModes = "common";
    static constexpr const char* kModalPanelMode = "modalPanel";
    static constexpr const char* kEventTrackingMode = "eventTracking";

    static RunLoop& main();
    // The calling thread's loop, made on first use (the main loop on the main thread).
    static RunLoop& current();

    // Any thread. Runs `work` on the loop's thread when it next runs in `mode`
    // (kCommonModes: in any common mode), after the performs already waiting.
    void perform(Work work, std::string mode = kCommonModes);
    // Any thread.
    void addTimer(const std::shared_ptr<RunLoopTimer>& timer, std::string mode = kDefaultMode);
    // Any thread. Called on the loop's thread each time the loop is about to
    // wait in `mode`. Returns a token for removal.
    uint64_t addIdleObserver(std::function<void()> observer, std::string mode = kCommonModes);
    // Any thread. As above, with a place among the observers: lower orders run
    // first, equal orders in the order they were added (the plain form above is
    // order 0, repeating). One that does not repeat is removed as it is called.
    uint64_t addIdleObserver(std::function<void()> observer, std::string mode, int64_t order, bool repeats);
    // The moments an observer may be called at: before the loop waits, and
    // as a run of the loop (runInMode) returns.
    enum Activity : unsigned { kBeforeWaiting = 1u << 5, kExit = 1u << 7 };
    // Any thread. As above, called at each of `activities`; one that does not
    // repeat is removed at the first of them.
    uint64_t addObserver(std::function<void()> observer, std::string mode, int64_t order, bool repeats, unsigned activities);
    // Any thread. An observer removed while the loop calls the observers is not
    // called afterwards, in that pass either.
    void removeIdleObserver(uint64_t token);
    // Any thread. A waiting loop goes round once more, so its observers run again.
    void wakeUp();

    // Any thread. Calls `handler` on the loop's thread, in its common modes,
    // whenever `fd` is readable (level-triggered: while something is left to
    // read it is called again). The descriptor stays the caller's. Returns a
    // token for removeReadWatch, or 0 once the loop's thread has ended.
    uint64_t addReadWatch(int fd, std::function<void()> handler);
    // Any thread. No call of the handler starts after this returns (one the
    // loop's thread is in may finish), and the descriptor is out of the loop's
    // watch, so it may be closed.
    void removeReadWatch(uint64_t token);

    enum class Result { Stopped, TimedOut, HandledSource };
    // Loop thread. Runs in `mode` until stop(), the deadline, or (when asked)
    // the first perform or timer handled.
    Result runInMode(const std::string& mode, TimePoint deadline, bool returnAfterSourceHandled = false);
    // Loop thread. Runs in the default mode until stop().
    void run();
    // Any thread. Ends the innermost runInMode() (or the next one to start).
    void stop();
    // Loop thread. The mode of the innermost run, or "" when not running.
    std::string currentMode() const;

    // Loop thread. Runs every perform and timer ready in `mode`, and the
    // handlers of the watched descriptors that are ready; true when any ran.
    bool runReady(const std::string& mode);
    bool hasReady(const std::string& mode) const;
    // Loop thread. Calls the idle (before-waiting) observers of `mode`.
    void notifyIdle(const std::string& mode) { notifyObservers(mode, kBeforeWaiting); }
    // Loop thread. Calls the observers of `mode` that asked for `activity`.
    void notifyObservers(const std::string& mode, Activity activity);
    // Drops every waiting perform, observer and read watch (a World ending).
    void reset();
    void dropIdleObservers();

    explicit RunLoop(ThreadRecord* owner);

private:
    friend struct ThreadLoopHolder;
    struct Perform {
        Work work;
        std::string mode;
    };
    struct Observer {
        uint64_t token;
        std::function<void()> function;
        std::string mode;
        int64_t order;
        bool repeats;
        unsigned activities;
    };
    struct Watch {
        int fd;
        std::shared_ptr<std::function<void()>> handler;
    };
    static bool matches(const std::string& itemMode, const std::string& runMode);
    bool runPerforms(const std::string& mode);
    // Loop thread. The descriptors a wait in `mode` also waits on; false when none apply.
    bool pollFor(const std::string& mode, PollWait& poll);
    // Loop thread. Calls the handlers of the events a poll found; true when any ran.
    bool handleEvents(const PollWait& poll);
    bool pollNow(const std::string& mode);
    void wake();
    // Its thread is ending: no waker may reach the thread's record from now on.
    void ownerEnded();

    // Null for the main loop, whose owner is the main thread. A thread's loop
    // outlives its thread (a timer or a peer may still name it), the record
    // does not: a waker reads and unparks it only under m_ownerMutex, and
    // the thread clears it under the same lock before its record is freed.
    ThreadRecord* m_owner;
    bool m_isMain;
    std::mutex m_ownerMutex;
    mutable std::mutex m_mutex;
    std::deque<Perform> m_performs;      // Guarded by m_mutex.
    std::vector<Observer> m_observers;   // Guarded by m_mutex; sorted by order, stable.
    uint64_t m_nextToken = 1;            // Guarded by m_mutex.
    bool m_stopRequested = false;        // Guarded by m_mutex.
    std::vector<std::string> m_modes;    // Loop thread only: the running modes, innermost last.
    int m_epollFd = -1;                  // Guarded by m_mutex: made with the first watch, closed with the thread.
    int m_wakeFd = -1;                   // Guarded by m_mutex: the eventfd under key 0 of m_epollFd.
    bool m_ended = false;                // Guarded by m_mutex: the thread ended, no watch is taken.
    std::unordered_map<uint64_t, Watch> m_watches;  // Guarded by m_mutex, by token (the events' keys).
};

} // namespace platform::dispatch

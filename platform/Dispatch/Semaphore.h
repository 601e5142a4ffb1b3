// Semaphore: a counting semaphore with managed, deadline-bounded waits.
#pragma once

#include "platform/Dispatch/Monitor.h"

namespace platform::dispatch {

// Any thread.
class Semaphore {
public:
    explicit Semaphore(long value = 0) : m_value(value) { }

    // Adds one; wakes one waiter. Returns true when a waiter was woken.
    bool signal();
    // Takes one, waiting until `deadline`; false when it passed first.
    bool wait(TimePoint deadline = kDistantFuture);
    bool wait(Duration timeout) { return wait(MonotonicClock::now() + timeout); }

private:
    Monitor m_monitor;
    long m_value;         // Guarded by m_monitor.
    long m_waiting = 0;   // Guarded by m_monitor.
};

} // namespace platform::dispatch

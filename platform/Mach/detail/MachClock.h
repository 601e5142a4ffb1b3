// MachClock: deadlines of sends and receives, and the waits that honour them.
#pragma once

#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Monitor.h"
#include "platform/Mach/MachTypes.h"

#include <optional>

namespace platform::mach::detail {

// An absolute moment on the dispatch clock (virtual under a test World);
// std::nullopt for no deadline.
using Deadline = std::optional<dispatch::TimePoint>;

Deadline deadlineAfter(Timeout timeout);
bool hasPassed(Deadline deadline);

// The deadline of a send or receive that reads the clock only once the call
// first waits: most calls never wait, and a clock read is a fair part of what
// a short message costs. The time before that first wait (the call's own
// bookkeeping, and a receiver's look of some microseconds for a packet on its
// way) is not counted against the timeout.
class PendingDeadline {
public:
    explicit PendingDeadline(Timeout timeout)
        : m_timeout(timeout)
        , m_known(!timeout)
    {
    }
    // A deadline already set: the clock was read for it.
    explicit PendingDeadline(Deadline deadline)
        : m_deadline(deadline)
        , m_known(true)
    {
    }

    // What the call waits until, from now on.
    Deadline get()
    {
        if (!m_known) {
            m_deadline = deadlineAfter(m_timeout);
            m_known = true;
        }
        return m_deadline;
    }
    // Whether the call may wait no longer; a timeout not yet counted has
    // passed only when it was no time at all (a poll), which needs no clock.
    bool hasPassed()
    {
        if (!m_known)
            return *m_timeout <= Timeout::value_type::zero();
        return detail::hasPassed(m_deadline);
    }
    // What is left of the wait (std::nullopt for no deadline), read off the
    // clock once.
    std::optional<dispatch::Duration> left();

private:
    Timeout m_timeout;
    Deadline m_deadline;
    bool m_known;
};

// One managed wait on `monitor` (lock held), bounded by the deadline; false
// once the deadline has passed. Callers loop on their own predicate.
bool waitOnce(dispatch::Monitor& monitor, dispatch::Monitor::Lock& lock, Deadline deadline, const char* what);

} // namespace platform::mach::detail

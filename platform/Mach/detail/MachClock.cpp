// MachClock: deadlines of sends and receives, and the waits that honour them.
#include "platform/Mach/detail/MachClock.h"

namespace platform::mach::detail {

// Turns timeouts into absolute moments, so that a caller looping over waitOnce does not extend its
// limit; no timeout gives no deadline, which never passes.
Deadline deadlineAfter(Timeout timeout)
{
    if (!timeout)
        return std::nullopt;
    return dispatch::MonotonicClock::now() + *timeout;
}

bool hasPassed(Deadline deadline)
{
    return deadline && dispatch::MonotonicClock::now() >= *deadline;
}

std::optional<dispatch::Duration> PendingDeadline::left()
{
    if (m_known && !m_deadline)
        return std::nullopt;
    const dispatch::TimePoint now = dispatch::MonotonicClock::now();
    if (!m_known) {
        m_deadline = now + *m_timeout;
        m_known = true;
    }
    // The first call returns the whole timeout, as one clock reading serves both ends; a later
    // result can be negative.
    return *m_deadline - now;
}

bool waitOnce(dispatch::Monitor& monitor, dispatch::Monitor::Lock& lock, Deadline deadline, const char* what)
{
    if (!deadline) {
        monitor.wait(lock, what);
        return true;
    }
    if (hasPassed(deadline))
        return false;
    // True only tells the caller to test its predicate again.
    return monitor.waitUntil(lock, *deadline, what) || !hasPassed(deadline);
}

} // namespace platform::mach::detail

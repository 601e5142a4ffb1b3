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

// One managed wait on `monitor` (lock held), bounded by the deadline; false
// once the deadline has passed. Callers loop on their own predicate.
bool waitOnce(dispatch::Monitor& monitor, dispatch::Monitor::Lock& lock, Deadline deadline, const char* what);

} // namespace platform::mach::detail

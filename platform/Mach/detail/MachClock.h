// MachClock: deadlines of sends and receives, and the waits that honour them.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform::mach::detail {

// An absolute moment on the clock sends and receives time out by;
// std::nullopt for no deadline.
using Deadline = std::optional<std::chrono::nanoseconds>;

Deadline deadlineAfter(Timeout timeout);
bool hasPassed(Deadline deadline);

// One wait on `condition` (lock held), bounded by the deadline; false once
// the deadline has passed. Callers loop on their own predicate.
bool waitOnce(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Deadline deadline);

} // namespace platform::mach::detail

// systemUptime: seconds since the system started, on the clock that event timestamps are read from.
#pragma once

// The Dispatch clock's monotonic seconds, virtual under test: an event's
// timestamp and the uptime read when something happened compare directly,
// so "did this event come before that moment" is one comparison. Any thread.
//
//     const double openedAt = platform::dispatch::systemUptime();
//     if (event.timestamp < openedAt) ...   // queued before that moment

#include <chrono>

#include "platform/Dispatch/Clock.h"

namespace platform::dispatch {

inline double systemUptime() noexcept
{
    return std::chrono::duration<double>(MonotonicClock::now().time_since_epoch()).count();
}

} // namespace platform::dispatch

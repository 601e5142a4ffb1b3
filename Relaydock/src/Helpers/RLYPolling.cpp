// RLYPolling: the deadline and the pause of a bounded wait, kept within what the clock can hold.
#include "RLYPolling.h"
#include "platform/Dispatch/Seconds.h"

#include <chrono>
#include <cmath>

namespace rly_polling {

using platform::dispatch::Duration;
using platform::dispatch::MonotonicClock;
using platform::dispatch::TimePoint;
using platform::dispatch::durationFromSeconds;

namespace {

// Seconds that fit a Duration with room for the clock's current reading.
constexpr double kLongestSpan = 1e9;

} // namespace

TimePoint deadlineAfter(double seconds)
{
    const TimePoint now = MonotonicClock::now();
    if (std::isnan(seconds) || seconds <= 0)
        return now;
    if (seconds >= kLongestSpan)
        return now + durationFromSeconds(kLongestSpan);
    return now + durationFromSeconds(seconds);
}

Duration pauseOf(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return Duration::zero();
    return durationFromSeconds(std::min(seconds, kLongestSpan));
}

} // namespace rly_polling

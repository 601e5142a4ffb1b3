// CACurrentMediaTime: seconds of the Dispatch clock.
#include "platform/Dispatch/Seconds.h"
#include "platform/QuartzCore/MediaTime.h"

#include <chrono>
#include <cmath>

// Converts between Dispatch clock points and seconds counted from that clock's epoch, so both
// directions share one zero.
double CACurrentMediaTime()
{
    return platform::quartz::mediaTimeOf(platform::dispatch::MonotonicClock::now());
}

namespace platform::quartz {

double mediaTimeOf(dispatch::TimePoint point)
{
    return std::chrono::duration<double>(point.time_since_epoch()).count();
}

dispatch::TimePoint timePointOfMediaTime(double seconds)
{
    // Positive infinity becomes the distant future. Negative infinity and NaN, which fails the
    // comparison, become the epoch.
    if (!std::isfinite(seconds))
        return seconds > 0 ? dispatch::kDistantFuture : dispatch::TimePoint{};
    return dispatch::TimePoint(dispatch::durationFromSeconds(seconds));
}

} // namespace platform::quartz

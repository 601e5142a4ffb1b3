// HostTime: host ticks to media times and back, through the Dispatch timebase.
#include "platform/Media/HostTime.h"

#include "platform/Dispatch/Clock.h"

namespace platform::media {

Time hostTimeNow() { return timeFromHostTime(dispatch::hostTime()); }

Time timeFromHostTime(uint64_t hostTicks)
{
    uint64_t nanoseconds = dispatch::hostTimeToNanoseconds(hostTicks);
    // Time holds a signed count, so anything above INT64_MAX would turn negative in the cast
    // below; it reads as positive infinity instead.
    if (nanoseconds > uint64_t(INT64_MAX))
        return Time::positiveInfinity();
    return Time::make(int64_t(nanoseconds), Time::kNanosecondScale);
}

uint64_t hostTimeFromTime(const Time& time)
{
    if (!time.isNumeric())
        return 0;
    Time nanoseconds = time.convertScale(Time::kNanosecondScale);
    // The scale conversion can itself give a time that is not numeric, and a negative value cast
    // to unsigned would become a huge tick count.
    if (!nanoseconds.isNumeric() || nanoseconds.value() < 0)
        return 0;
    return dispatch::nanosecondsToHostTime(uint64_t(nanoseconds.value()));
}

} // namespace platform::media

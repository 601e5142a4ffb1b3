// VLAUTransportTime: tick conversions through the host timebase, and the period a render thread keeps.
#include "VLAUTransportTime.h"

#include "platform/Dispatch/Clock.h"

namespace {

// Converts between seconds, nanoseconds and host ticks by the dispatch timebase: ticks times
// numerator over denominator are nanoseconds, and the inverse gives ticks. The period is
// thread-local, so it needs no lock.
thread_local uint32_t t_period = 0;

} // namespace

uint64_t VLAUTicksFromSeconds(double seconds)
{
    const auto base = platform::dispatch::timebase();
    return uint64_t(seconds * 1e9 * double(base.denominator) / double(base.numerator));
}

uint64_t VLAUNanosecondsFromTicks(uint64_t ticks)
{
    const auto base = platform::dispatch::timebase();
    // Multiplying first keeps the fraction: at 125/3, 24 ticks give 1000 ns, where dividing first
    // would give 984.
    return ticks * base.numerator / base.denominator;
}

VLAUMachTimespec VLAUTimespecFromTicks(uint64_t ticks)
{
    const uint64_t nanoseconds = VLAUNanosecondsFromTicks(ticks);
    return VLAUMachTimespec {uint32_t(nanoseconds / 1'000'000'000), int32_t(nanoseconds % 1'000'000'000)};
}

void VLAUSetThreadPeriod(uint64_t nanoseconds)
{
    const auto base = platform::dispatch::timebase();
    t_period = uint32_t(nanoseconds * base.denominator / base.numerator);
}

uint32_t VLAUCurrentThreadPeriod()
{
    return t_period;
}

// DriftingClock: a host-anchored clock whose rate is set in parts per million.
#include "platform/Media/DriftingClock.h"

#include "platform/Media/HostTime.h"
#include "platform/Media/detail/Nanoseconds.h"

namespace platform::media {

using detail::fromNanoseconds;
using detail::nanosecondsOf;

// Maps host time to clock time and back along a straight line through an anchor pair, with the
// slope set by the drift. Both readers load the whole state once, so anchor and rate belong
// together.
DriftingClock::DriftingClock(double driftPPM)
{
    int64_t now = hostTimeNow().value();
    m_state.store({now, now, driftPPM});
}

void DriftingClock::setDriftPPM(double ppm)
{
    std::lock_guard lock(m_writeMutex);
    Time now = hostTimeNow();
    // Reads the clock under the old rate before storing the new one, so the clock does not jump
    // when the rate changes.
    int64_t clockNow = nanosecondsOf(timeAtHostTime(now)).value_or(now.value());
    m_state.store({now.value(), clockNow, ppm});
}

Time DriftingClock::timeAtHostTime(const Time& hostTime) const
{
    auto host = nanosecondsOf(hostTime);
    if (!host)
        return Time();
    State state = m_state.load();
    long double elapsed = static_cast<long double>(*host - state.anchorHostNanoseconds);
    // At 100 ppm, one host second advances the clock by 1,000,100,000 nanoseconds.
    return fromNanoseconds(state.anchorClockNanoseconds + elapsed * (1.0L + state.ppm / 1e6L));
}

Time DriftingClock::hostTimeAtTime(const Time& clockTime) const
{
    auto clock = nanosecondsOf(clockTime);
    if (!clock)
        return Time();
    State state = m_state.load();
    long double elapsed = static_cast<long double>(*clock - state.anchorClockNanoseconds);
    return fromNanoseconds(state.anchorHostNanoseconds + elapsed / (1.0L + state.ppm / 1e6L));
}

} // namespace platform::media

// Host time as media times: the platform/Dispatch host clock read and converted at a nanosecond scale.
#pragma once

// Host ticks turn into nanoseconds by the Dispatch timebase (which a test
// World may set to a ratio other than 1/1), so media times of the host clock
// are always at Time::kNanosecondScale. Any thread, real-time safe.

#include "platform/Media/Time.h"

#include <cstdint>

namespace platform::media {

// The host clock now.
Time hostTimeNow();
// Ticks of the host clock as a media time.
Time timeFromHostTime(uint64_t hostTicks);
// A media time of the host clock as ticks; 0 for a time that is not a
// number or lies before the clock's start.
uint64_t hostTimeFromTime(const Time& time);

} // namespace platform::media

// CACurrentMediaTime: the media clock layers and their animations are timed on, in seconds.
#pragma once

// It is the Dispatch clock (virtual under test), so timing rules of animations
// are tested by moving a World's time. Any thread.
//
//     double now = CACurrentMediaTime();

#include "platform/Dispatch/Clock.h"

double CACurrentMediaTime();

namespace platform::quartz {

// Media seconds of a point on the Dispatch clock, and back.
double mediaTimeOf(dispatch::TimePoint point);
dispatch::TimePoint timePointOfMediaTime(double seconds);

} // namespace platform::quartz

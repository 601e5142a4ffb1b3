// A time in seconds, as settings and protocols keep it (a double), as the dispatch layer's Duration.
//
// Truncates toward zero, as std::chrono::duration_cast does: a delay never comes early by
// rounding up. Not for NaN or values beyond ±292 years, which no caller passes.

#pragma once

#include "platform/Dispatch/Clock.h"

#include <chrono>

namespace platform::dispatch {

constexpr Duration durationFromSeconds(double seconds)
{
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

} // namespace platform::dispatch

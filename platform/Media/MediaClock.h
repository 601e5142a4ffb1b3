// MediaClock: a clock media is timed against, readable at any host time and mapped back to host time.
#pragma once

// A clock answers its reading for a host time and the host time of one of
// its readings, both as media times. The host clock is the identity; an
// output's clock (DriftingClock) runs at a rate of its own. Implementations
// are safe to read from any thread, real-time ones included.

#include "platform/Media/Time.h"

#include <memory>

namespace platform::media {

class MediaClock {
public:
    virtual ~MediaClock() = default;

    // Invalid for a host time that is not a number.
    virtual Time timeAtHostTime(const Time& hostTime) const = 0;
    // Invalid for a clock time that is not a number.
    virtual Time hostTimeAtTime(const Time& clockTime) const = 0;

    // The reading now.
    Time time() const;

    // The host clock; kept for the process.
    static const std::shared_ptr<const MediaClock>& hostTimeClock();
};

} // namespace platform::media

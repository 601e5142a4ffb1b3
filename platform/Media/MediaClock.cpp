// MediaClock: the reading now, and the host clock itself.
#include "platform/Media/MediaClock.h"

#include "platform/Media/HostTime.h"

namespace platform::media {

namespace {

class HostTimeClock final : public MediaClock {
public:
    Time timeAtHostTime(const Time& hostTime) const override { return hostTime.isNumeric() ? hostTime : Time(); }
    Time hostTimeAtTime(const Time& clockTime) const override { return clockTime.isNumeric() ? clockTime : Time(); }
};

} // namespace

Time MediaClock::time() const { return timeAtHostTime(hostTimeNow()); }

const std::shared_ptr<const MediaClock>& MediaClock::hostTimeClock()
{
    // Reached by output threads that may run while the process exits: never destroyed.
    static const auto& clock = *new std::shared_ptr<const MediaClock>(std::make_shared<HostTimeClock>());
    return clock;
}

} // namespace platform::media

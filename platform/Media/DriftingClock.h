// DriftingClock: a clock of its own that runs a set number of parts per million fast or slow against the host clock.
#pragma once

// An output's clock. It reads the host time when made and from then on
// advances by (1 + ppm / 1e6) seconds per host second, so two ends timed by
// different clocks really drift apart. Changing the rate keeps the reading
// continuous: the new rate applies from the moment of the change.
//
//     auto clock = std::make_shared<DriftingClock>();
//     clock->setDriftPPM(200);           // 0.12 s ahead after 600 host seconds
//
// Reads are lock-free and real-time safe on any thread; setDriftPPM may be
// called from any thread (writers take a short lock among themselves).

#include "platform/Media/MediaClock.h"
#include "platform/Media/detail/SeqLock.h"

#include <mutex>

namespace platform::media {

class DriftingClock final : public MediaClock {
public:
    explicit DriftingClock(double driftPPM = 0);

    double driftPPM() const { return m_state.load().ppm; }
    void setDriftPPM(double ppm);

    Time timeAtHostTime(const Time& hostTime) const override;
    Time hostTimeAtTime(const Time& clockTime) const override;

private:
    struct State {
        int64_t anchorHostNanoseconds = 0;
        int64_t anchorClockNanoseconds = 0;
        double ppm = 0;
    };

    std::mutex m_writeMutex;            // serialises writers only; readers never take it
    detail::SeqLock<State> m_state;
};

} // namespace platform::media

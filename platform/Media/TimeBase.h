// TimeBase: a media timeline that runs at a rate against a source clock, and its conversion to and from host time.
#pragma once

// time = anchor time + (source clock − anchor source time) × rate. Rate 0
// holds the time still; setting the rate or the time re-anchors at the
// source clock's reading now, so the timeline stays continuous. A time base
// answers at the nanosecond scale.
//
// Reads (time, rate, conversions) are lock-free and real-time safe on any
// thread; changes may come from any thread and take a short lock among
// themselves. A source clock once set is kept for the time base's life,
// so a reader that still holds the previous one never sees it go.

#include "platform/Media/MediaClock.h"
#include "platform/Media/detail/SeqLock.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::media {

class TimeBase {
public:
    // Starts at time 0, rate 0.
    explicit TimeBase(std::shared_ptr<const MediaClock> sourceClock = MediaClock::hostTimeClock());

    Time time() const;
    double rate() const { return m_state.load().rate; }
    std::shared_ptr<const MediaClock> sourceClock() const;

    void setRate(double rate);
    // Ignored for a time that is not a number.
    void setTime(const Time& time);
    // The time base reads `time` at `hostTime` and runs at `rate` from there;
    // ignored unless both times are numbers.
    void setRateAndAnchorTime(double rate, const Time& time, const Time& hostTime);
    // Follows another clock from now on without a jump in its time. False,
    // changing nothing, while that clock cannot read (an output's clock
    // before its first position); the caller tries again later.
    [[nodiscard]] bool setSourceClock(std::shared_ptr<const MediaClock> clock);

    // What the time base reads (or read, or will read at its current rate)
    // at `hostTime`; invalid for a host time that is not a number.
    Time timeAtHostTime(const Time& hostTime) const;
    // The host time at which the time base reads `time` at its current rate;
    // invalid while the rate is 0 or for a time that is not a number.
    Time hostTimeAtTime(const Time& time) const;

private:
    struct State {
        const MediaClock* source = nullptr;
        int64_t anchorNanoseconds = 0;
        int64_t anchorSourceNanoseconds = 0;
        double rate = 0;
    };

    static Time timeAt(const State& state, const Time& sourceTime);
    // Under m_writeMutex. False, storing nothing, unless both times are numbers.
    bool reanchor(State state, const Time& time, const Time& hostTime);

    mutable std::mutex m_writeMutex;                          // serialises writers; readers never take it
    std::shared_ptr<const MediaClock> m_clock;                 // the one followed; guarded by m_writeMutex
    std::vector<std::shared_ptr<const MediaClock>> m_clocks;   // every one followed; guarded by m_writeMutex
    detail::SeqLock<State> m_state;
};

} // namespace platform::media

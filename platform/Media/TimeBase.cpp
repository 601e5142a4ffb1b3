// TimeBase: anchors, rate and the conversions between its time, its source clock and host time.
#include "platform/Media/TimeBase.h"

#include "platform/Foundation/Check.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/detail/Nanoseconds.h"

#include <algorithm>

namespace platform::media {

using detail::fromNanoseconds;
using detail::nanosecondsOf;

// Holds the timeline as a pair of anchors, one reading of the time base and the source reading
// that belongs to it, plus a rate. Readers load the whole State at once and compute from their
// copy; setters take m_writeMutex, load, change the copy and publish it through reanchor. A change
// of rate or clock first works out the current time under the old state and anchors there. State
// names its clock by raw pointer, and m_clocks keeps that clock alive.
TimeBase::TimeBase(std::shared_ptr<const MediaClock> sourceClock)
{
    check(sourceClock != nullptr, "a time base needs a source clock");
    State state;
    state.source = sourceClock.get();
    state.anchorSourceNanoseconds = nanosecondsOf(sourceClock->time()).value_or(0);
    m_clock = sourceClock;
    m_clocks.push_back(std::move(sourceClock));
    m_state.store(state);
}

Time TimeBase::timeAt(const State& state, const Time& sourceTime)
{
    auto source = nanosecondsOf(sourceTime);
    if (!source)
        return Time();
    long double elapsed = static_cast<long double>(*source - state.anchorSourceNanoseconds);
    // Anchored at 5 s when the source read 10 s, with rate 2, a source reading of 11 s gives 7 s.
    return fromNanoseconds(state.anchorNanoseconds + elapsed * state.rate);
}

Time TimeBase::time() const
{
    // One load supplies the clock and the anchors together; two loads could pair a new clock with
    // old anchors.
    State state = m_state.load();
    return timeAt(state, state.source->time());
}

std::shared_ptr<const MediaClock> TimeBase::sourceClock() const
{
    std::lock_guard lock(m_writeMutex);
    return m_clock;
}

// The state is a copy, so a refusal leaves the published one as it was. The source reading is
// taken from the clock in that copy, so a new clock must be put there before the call.
bool TimeBase::reanchor(State state, const Time& time, const Time& hostTime)
{
    auto anchor = nanosecondsOf(time);
    auto source = nanosecondsOf(state.source->timeAtHostTime(hostTime));
    if (!anchor || !source)
        return false;
    state.anchorNanoseconds = *anchor;
    state.anchorSourceNanoseconds = *source;
    m_state.store(state);
    return true;
}

void TimeBase::setRate(double rate)
{
    std::lock_guard lock(m_writeMutex);
    State state = m_state.load();
    // One host time serves both the old reading and the new anchor; reading it twice would lose
    // the time in between.
    Time now = hostTimeNow();
    Time current = timeAt(state, state.source->timeAtHostTime(now));
    // Changed only after the current time is worked out, or the stretch since the last anchor
    // would be counted at the new rate.
    state.rate = rate;
    reanchor(state, current, now);
}

void TimeBase::setTime(const Time& time)
{
    std::lock_guard lock(m_writeMutex);
    reanchor(m_state.load(), time, hostTimeNow());
}

void TimeBase::setRateAndAnchorTime(double rate, const Time& time, const Time& hostTime)
{
    std::lock_guard lock(m_writeMutex);
    State state = m_state.load();
    state.rate = rate;
    reanchor(state, time, hostTime);
}

bool TimeBase::setSourceClock(std::shared_ptr<const MediaClock> clock)
{
    check(clock != nullptr, "a time base needs a source clock");
    std::lock_guard lock(m_writeMutex);
    State state = m_state.load();
    if (state.source == clock.get())
        return true;
    Time now = hostTimeNow();
    Time current = timeAt(state, state.source->timeAtHostTime(now));
    // Only the local copy changes here; readers keep the old clock until reanchor stores.
    state.source = clock.get();
    if (!reanchor(state, current, now))
        return false;
    // Kept for good: a reader may still hold a state that names it.
    if (std::find(m_clocks.begin(), m_clocks.end(), clock) == m_clocks.end())
        m_clocks.push_back(clock);
    // Moved last, since the search and the insertion above still need the pointer.
    m_clock = std::move(clock);
    return true;
}

Time TimeBase::timeAtHostTime(const Time& hostTime) const
{
    State state = m_state.load();
    return timeAt(state, state.source->timeAtHostTime(hostTime));
}

Time TimeBase::hostTimeAtTime(const Time& time) const
{
    State state = m_state.load();
    auto target = nanosecondsOf(time);
    // Rate 0 has no inverse: the time stands still and the division below would be by zero.
    if (!target || state.rate == 0)
        return Time();
    // The inverse of timeAt: with anchors 5 s and 10 s and rate 2, a target of 7 s gives a source
    // time of 11 s.
    long double source = state.anchorSourceNanoseconds + (*target - state.anchorNanoseconds) / static_cast<long double>(state.rate);
    return state.source->hostTimeAtTime(fromNanoseconds(source));
}

} // namespace platform::media

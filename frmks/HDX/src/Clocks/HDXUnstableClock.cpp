// HDXUnstableClock: an audio clock that follows a device's IO-cycle timestamps.
#include "HDXUnstableClock.h"

#include "HDXTimeBase.h"
#include "ZLDebug.h"

#include <cmath>
#include <cstdlib>

// Follows a device by pairing a host time with a sample time as an epoch, from which both
// conversions extrapolate at the nominal rate. Each update checks the device's report against the
// previous one, moves the epoch, and returns a running count that advances by the frame count.
// reset() restarts that count from an internal stable clock, and tracking is acquired once a later
// report continues the one before it. Adoption skips these checks and sets the epoch directly.
std::shared_ptr<HDXUnstableClock> HDXUnstableClock::create(double sampleRate)
{
    return std::make_shared<HDXUnstableClock>(PassKey(), sampleRate);
}

HDXUnstableClock::HDXUnstableClock(PassKey, double sampleRate)
    : HDXAudioClock(sampleRate)
    , m_stableClock(HDXStableClock::create(sampleRate))
{
    std::lock_guard guard(m_lock);
    reset();
}

void HDXUnstableClock::setDetails(std::string details)
{
    // The stable clock gets its copy first, because the next line moves the text away.
    m_stableClock->setDetails(details);
    HDXAudioClock::setDetails(std::move(details));
}

int64_t HDXUnstableClock::absoluteToSampleTime(uint64_t absoluteTime) const
{
    std::lock_guard guard(m_lock);
    // The unsigned difference is read as signed, so times before the epoch work too: 10 ms earlier
    // at 48000 Hz gives the epoch's sample time minus 480.
    const int64_t interval = HDXTimeBase::absoluteToNanosecondInterval(int64_t(absoluteTime - m_absoluteTimeEpoch));
    return m_sampleTimeEpoch + std::lround(double(interval) / 1e9 * sampleRate());
}

uint64_t HDXUnstableClock::sampleToAbsoluteTime(int64_t sampleTime) const
{
    std::lock_guard guard(m_lock);
    const long nanoseconds = std::lround(double(sampleTime - m_sampleTimeEpoch) / sampleRate() * 1e9);
    return m_absoluteTimeEpoch + uint64_t(HDXTimeBase::nanosecondToAbsoluteInterval(nanoseconds));
}

bool HDXUnstableClock::isTrackingAcquired() const
{
    std::lock_guard guard(m_lock);
    return m_isTrackingAcquired;
}

// Expects m_lock held.
void HDXUnstableClock::reset()
{
    if (m_isTrackingAcquired)
        ZLLogf(ZLLogLevelWarning, "Tracking lost [%@]\n", this);
    const uint64_t now = HDXTimeBase::absoluteTime();
    m_absoluteTimeEpoch = now;
    // Restarting from the stable clock puts the new count on host time, whatever the device's own
    // sample time is.
    m_sampleTimeEpoch = m_pseudoSampleTime = m_stableClock->absoluteToSampleTime(now);
    m_isFirstUpdate = true;
    m_isAdopted = false;
    m_lastUnderlyingAbsoluteTime = now;
    m_lastUnderlyingSampleTime = 0;
    m_lastUnderlyingFrameCount = 0;
    m_isTrackingAcquired = false;
}

// Expects m_lock held. Five milliseconds of frames, for clocks whose device slews.
int64_t HDXUnstableClock::sampleTimeSlack() const
{
    // With no earlier report the expected sample time is just 0. Slack would then let a small
    // device time, such as 200 within 240 frames at 48000 Hz, acquire tracking without any
    // continuity.
    if (!slewingTimeline() || m_lastUnderlyingFrameCount == 0)
        return 0;
    return std::lround(sampleRate() * 0.005);
}

// Expects m_lock held. Decides whether a discontinuous report is a slew the
// timeline absorbs; may move `absoluteTime` forward.
// A device that slews does so every cycle: its lines drop repeats of themselves.
bool HDXUnstableClock::followSlewingAbsoluteTime(uint64_t& absoluteTime, int64_t sampleTime)
{
    const uint64_t last = m_lastUnderlyingAbsoluteTime;
    const int64_t expected = m_lastUnderlyingSampleTime + int64_t(m_lastUnderlyingFrameCount);
    if (last >= absoluteTime) {
        // A host time that stalls or steps back is accepted only if the sample time continues
        // exactly. Moving it one tick past the last one keeps recorded times strictly increasing.
        if (sampleTime != expected)
            return false;
        const double back = double(HDXTimeBase::absoluteToNanoseconds(last - absoluteTime)) / 1e6;
        ZLLogfWithOptions(ZLLogLevelDebug, ZLLogOptionSuppressRepeats, "Held a stalled absolute time (%.3f ms back) [%@]\n", back, this);
        absoluteTime = last + 1;
        return true;
    }
    const int64_t miss = sampleTime - expected;
    const int64_t slack = sampleTimeSlack();
    if (std::llabs(miss) <= slack) {
        ZLLogfWithOptions(ZLLogLevelDebug, ZLLogOptionSuppressRepeats, "Absorbed sample time miss (%lld) [%@]\n",
            static_cast<long long>(miss), this);
        return true;
    }
    const double elapsed = double(HDXTimeBase::absoluteToNanoseconds(absoluteTime - last)) / 1e9 * sampleRate();
    const double frames = double(miss) + double(m_lastUnderlyingFrameCount);
    // frames is the device's advance since the last report. After a 512-frame cycle, a miss of
    // 1024 makes 1536 frames, so the host must have advanced by 768 to 2304 frames. Backward
    // misses beyond the slack fail here.
    if (miss > 0 && miss <= int64_t(sampleRate()) && 0.5 * frames <= elapsed && elapsed <= 1.5 * frames) {
        ZLLogfWithOptions(ZLLogLevelDebug, ZLLogOptionSuppressRepeats, "Absorbed skipped cycles (%lld frames) [%@]\n",
            static_cast<long long>(miss), this);
        return true;
    }
    ZLLogfWithOptions(ZLLogLevelWarning, ZLLogOptionSuppressRepeats,
        "Sample time miss (%lld of %u frames, %.1f frames elapsed, slack %lld) [%@]\n", static_cast<long long>(miss),
        m_lastUnderlyingFrameCount, elapsed, static_cast<long long>(slack), this);
    return false;
}

int64_t HDXUnstableClock::updateAbsoluteTime(uint64_t absoluteTime, int64_t sampleTime, uint32_t frameCount)
{
    std::lock_guard guard(m_lock);
    uint64_t t = absoluteTime;
    if (m_isTrackingAcquired) {
        const bool discontinuous = t <= m_lastUnderlyingAbsoluteTime
            || sampleTime != m_lastUnderlyingSampleTime + int64_t(m_lastUnderlyingFrameCount);
        // Without a slewing timeline any discontinuity resets. With one, the call may also push t
        // forward, so the code below uses t and not the argument.
        if (discontinuous && !(slewingTimeline() && followSlewingAbsoluteTime(t, sampleTime)))
            reset();
    } else if (t <= m_lastUnderlyingAbsoluteTime) {
        reset();
    }

    // Sample time 0 would match the expected 0 after a reset and prove nothing. A device reporting
    // 0 and then 512, with 512 frames per cycle, acquires on the second report.
    if (!m_isTrackingAcquired && sampleTime != 0) {
        const int64_t expected = m_lastUnderlyingSampleTime + int64_t(m_lastUnderlyingFrameCount);
        if (std::llabs(sampleTime - expected) <= sampleTimeSlack()) {
            m_isTrackingAcquired = true;
            ZLLogf(ZLLogLevelInfo, "Tracking acquired: %lld->%lld@%gkHz [%@]\n",
                static_cast<long long>(m_lastUnderlyingSampleTime), static_cast<long long>(m_pseudoSampleTime),
                sampleRate() / 1000.0, this);
        }
    }

    m_lastUnderlyingAbsoluteTime = t;
    m_lastUnderlyingSampleTime = sampleTime;
    m_lastUnderlyingFrameCount = frameCount;

    if (m_isTrackingAcquired) {
        m_absoluteTimeEpoch = t;
        m_sampleTimeEpoch = m_pseudoSampleTime;
        // The device's sample time is not used for the result, so an absorbed miss does not make
        // the returned times jump.
        const int64_t result = m_pseudoSampleTime;
        m_pseudoSampleTime += frameCount;
        return result;
    }
    // Still untracked, so the time comes from the current epoch. This call takes m_lock again,
    // which needs the lock to be recursive.
    const int64_t mapped = absoluteToSampleTime(t);
    if (m_isFirstUpdate) {
        m_pseudoSampleTime = mapped + frameCount;
        m_isFirstUpdate = false;
        return mapped;
    }
    // A difference of up to one cycle is accepted and the running count continues. Beyond that,
    // reset() replaces the count returned below and also clears the report just stored, so
    // acquiring needs at least two more updates.
    if (std::llabs(mapped - m_pseudoSampleTime) > int64_t(frameCount)) {
        ZLLogf(ZLLogLevelWarning, "Untracked discontinuity: %lld <%lld> %lld [%@]\n",
            static_cast<long long>(m_pseudoSampleTime), static_cast<long long>(mapped - m_pseudoSampleTime),
            static_cast<long long>(mapped), this);
        reset();
    } else {
        m_absoluteTimeEpoch = t;
        m_sampleTimeEpoch = m_pseudoSampleTime;
    }
    const int64_t result = m_pseudoSampleTime;
    m_pseudoSampleTime += frameCount;
    return result;
}

void HDXUnstableClock::adoptAbsoluteTime(uint64_t absoluteTime, int64_t sampleTime)
{
    // Conversions on other threads read the epoch under the lock, so the epoch
    // is written under it too: an unlocked write would be a data race.
    std::lock_guard guard(m_lock);
    if (!m_isAdopted) {
        // reset() clears both flags, so it has to run before they are set, and before the epoch is
        // written below.
        reset();
        m_isAdopted = true;
        m_isTrackingAcquired = true;
        ZLLogf(ZLLogLevelInfo, "Tracking adopted: %lld@%gkHz [%@]\n", static_cast<long long>(sampleTime),
            sampleRate() / 1000.0, this);
    }
    m_absoluteTimeEpoch = absoluteTime;
    m_sampleTimeEpoch = sampleTime;
}

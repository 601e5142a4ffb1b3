// HDXStableClock: a fixed, drift-free audio clock anchored at host time zero.
#include "HDXStableClock.h"

#include "HDXTimeBase.h"
#include "ZLDebug.h"

#include <cmath>

// Converts by pure arithmetic on the host time in nanoseconds and the sample rate, so equal inputs
// give equal results and the two directions share no epoch or lock.
std::shared_ptr<HDXStableClock> HDXStableClock::create(double sampleRate)
{
    return std::make_shared<HDXStableClock>(PassKey(), sampleRate);
}

HDXStableClock::HDXStableClock(double sampleRate)
    : HDXAudioClock(sampleRate)
{
}

int64_t HDXStableClock::absoluteToSampleTime(uint64_t absoluteTime) const
{
    const double nanoseconds = double(HDXTimeBase::absoluteToNanoseconds(absoluteTime));
    return std::lround(nanoseconds / 1e9 * sampleRate());
}

uint64_t HDXStableClock::sampleToAbsoluteTime(int64_t sampleTime) const
{
    // Casting a negative nanosecond count to unsigned would give a huge host time, hence the
    // clamp. The compare-exchange lets a single thread log, even when several arrive together.
    if (sampleTime < 0) {
        bool expected = false;
        if (m_loggedNegativeSampleTime.compare_exchange_strong(expected, true)) {
            ZLLogEntry* entry = ZLLogEntryCreate(ZLLogLevelError);
            ZLLogEntryf(entry, "Check failed: sampleTime >= 0  %s:%u  (%lld)\n", ZLLogPath(__FILE__),
                unsigned(__LINE__), static_cast<long long>(sampleTime));
            ZLLogEntryStack(entry, 0);
            ZLLogEntryCommit(entry);
        }
        sampleTime = 0;
    }
    // Rounding keeps the way back exact at nanosecond level: sample 1 at 48000 Hz becomes 20833
    // ns, or 0.99998 samples, which rounds to 1.
    const long nanoseconds = std::lround(double(sampleTime) / sampleRate() * 1e9);
    return HDXTimeBase::nanosecondsToAbsolute(static_cast<uint64_t>(nanoseconds));
}

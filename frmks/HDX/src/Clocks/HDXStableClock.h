// HDXStableClock: a fixed, drift-free audio clock anchored at host time zero.
#pragma once

#include "HDXAudioClock.h"

#include <atomic>

// Immutable after creation apart from a one-shot log flag: any thread, real-time included.
class HDXStableClock : public HDXAudioClock {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXStableClock> create(double sampleRate);
    HDXStableClock(PassKey, double sampleRate) : HDXStableClock(sampleRate) { }

    // lround(seconds of host time × rate): host time zero is sample time zero.
    int64_t absoluteToSampleTime(uint64_t absoluteTime) const override;
    // Negative sample times have no host time: they map to host time zero, and
    // the first one on a clock is logged.
    uint64_t sampleToAbsoluteTime(int64_t sampleTime) const override;
    const char* className() const noexcept override { return "HDXStableClock"; }

protected:
    explicit HDXStableClock(double sampleRate);

private:
    static_assert(std::atomic<bool>::is_always_lock_free);
    mutable std::atomic<bool> m_loggedNegativeSampleTime{false};
};

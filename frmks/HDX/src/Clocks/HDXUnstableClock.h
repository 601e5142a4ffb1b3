// HDXUnstableClock: an audio clock that follows a device's IO-cycle timestamps.
#pragma once

#include "HDXStableClock.h"

#include <mutex>

#include "platform/Concurrency/PriorityInheritingMutex.h"

// Turns irregular (host time, device sample time, frame count) reports into a
// continuous sample time that advances by exactly each cycle's frame count,
// detects discontinuities and restarts itself when tracking is lost.
//
// Updates come from one IO thread at a time; conversions may come from any
// thread. All three run under a recursive lock, so an update may convert. A
// clock is driven either by updates or by adoption, never both.
class HDXUnstableClock final : public HDXAudioClock {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXUnstableClock> create(double sampleRate);
    HDXUnstableClock(PassKey, double sampleRate);

    int64_t absoluteToSampleTime(uint64_t absoluteTime) const override;
    uint64_t sampleToAbsoluteTime(int64_t sampleTime) const override;
    void setDetails(std::string details) override;
    const char* className() const noexcept override { return "HDXUnstableClock"; }

    // IO thread, once per cycle. Returns this cycle's sample time.
    // Never fails: a discontinuity is logged and the clock restarts from host time.
    int64_t updateAbsoluteTime(uint64_t absoluteTime, int64_t sampleTime, uint32_t frameCount);
    // Makes the pair the clock's epoch; the first call after a reset also starts tracking.
    void adoptAbsoluteTime(uint64_t absoluteTime, int64_t sampleTime);

    bool isTrackingAcquired() const;

private:
    void reset();
    int64_t sampleTimeSlack() const;
    bool followSlewingAbsoluteTime(uint64_t& absoluteTime, int64_t sampleTime);

    // Inherits the IO thread's priority when an ordinary thread converting holds it.
    mutable platform::concurrency::RecursivePriorityInheritingMutex m_lock;
    std::shared_ptr<HDXStableClock> m_stableClock;
    uint64_t m_absoluteTimeEpoch = 0;       // Guarded by m_lock.
    int64_t m_sampleTimeEpoch = 0;          // Guarded by m_lock.
    int64_t m_pseudoSampleTime = 0;         // Guarded by m_lock.
    bool m_isFirstUpdate = true;            // Guarded by m_lock.
    bool m_isAdopted = false;               // Guarded by m_lock.
    uint64_t m_lastUnderlyingAbsoluteTime = 0; // Guarded by m_lock.
    int64_t m_lastUnderlyingSampleTime = 0;    // Guarded by m_lock.
    uint32_t m_lastUnderlyingFrameCount = 0;   // Guarded by m_lock.
    bool m_isTrackingAcquired = false;      // Guarded by m_lock.
};

// HDXAudioClock: the abstract mapping between host absolute time and one stream's sample time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Sample times are signed 64-bit frame counts at sampleRate(); host times are
// HDXTimeBase ticks. The conversions are safe on any thread, real-time ones
// included, unless a subclass says otherwise; the texts (details, slewing
// timeline) are set by the owner and read under a small lock.
class HDXAudioClock : public std::enable_shared_from_this<HDXAudioClock> {
public:
    virtual ~HDXAudioClock() = default;
    HDXAudioClock(const HDXAudioClock&) = delete;
    HDXAudioClock& operator=(const HDXAudioClock&) = delete;

    double sampleRate() const noexcept { return m_sampleRate; }

    virtual int64_t absoluteToSampleTime(uint64_t absoluteTime) const = 0;
    virtual uint64_t sampleToAbsoluteTime(int64_t sampleTime) const = 0;

    // `sampleTime` on this clock, as a sample time of `clock` (through host time).
    int64_t convertSampleTimeToClock(int64_t sampleTime, const HDXAudioClock& clock) const;
    // `sampleTime` on `clock`, as a sample time of this clock.
    int64_t convertSampleTimeFromClock(int64_t sampleTime, const HDXAudioClock& clock) const;

    std::string details() const;
    virtual void setDetails(std::string details);
    // The timeline a clock follows when its device slews; unset unless a caller sets it.
    std::optional<std::string> slewingTimeline() const;
    void setSlewingTimeline(std::optional<std::string> timeline);

    // "<Class: 0x…, details>".
    std::string description() const;
    virtual const char* className() const noexcept = 0;

protected:
    explicit HDXAudioClock(double sampleRate);

private:
    const double m_sampleRate;
    mutable std::mutex m_textLock;
    std::string m_details;                       // Guarded by m_textLock.
    std::optional<std::string> m_slewingTimeline; // Guarded by m_textLock.
};

// HDXAudioClock: the abstract mapping between host absolute time and one stream's sample time.
#include "HDXAudioClock.h"

#include "platform/Foundation/Format.h"

// Keeps a sample rate that is fixed for the clock's life and two texts under one mutex, while
// subclasses supply the host-time mapping. Converting between clocks chains one clock's
// sample-to-host step with the other's host-to-sample step.
HDXAudioClock::HDXAudioClock(double sampleRate)
    : m_sampleRate(sampleRate)
{
}

int64_t HDXAudioClock::convertSampleTimeToClock(int64_t sampleTime, const HDXAudioClock& clock) const
{
    // Each step rounds. Between two stable clocks, sample 480 at 48000 Hz is 10 ms, which is
    // sample 441 at 44100 Hz.
    return clock.absoluteToSampleTime(sampleToAbsoluteTime(sampleTime));
}

int64_t HDXAudioClock::convertSampleTimeFromClock(int64_t sampleTime, const HDXAudioClock& clock) const
{
    return absoluteToSampleTime(clock.sampleToAbsoluteTime(sampleTime));
}

std::string HDXAudioClock::details() const
{
    std::lock_guard guard(m_textLock);
    return m_details;
}

void HDXAudioClock::setDetails(std::string details)
{
    std::lock_guard guard(m_textLock);
    m_details = std::move(details);
}

std::optional<std::string> HDXAudioClock::slewingTimeline() const
{
    std::lock_guard guard(m_textLock);
    return m_slewingTimeline;
}

void HDXAudioClock::setSlewingTimeline(std::optional<std::string> timeline)
{
    std::lock_guard guard(m_textLock);
    m_slewingTimeline = std::move(timeline);
}

std::string HDXAudioClock::description() const
{
    // Works on a copy, so m_textLock is not held while formatting.
    const std::string text = details();
    return platform::foundation::format("<%@: %p%s%@>", className(), static_cast<const void*>(this),
        text.empty() ? "" : ", ", text);
}

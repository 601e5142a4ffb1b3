// SampleBuffer: audio frames of one format in a block buffer, with their presentation time.
#pragma once

// A sample buffer is made whole, ready to play: its data holds exactly
// frame count × bytes per frame. Its duration counts the frames at a scale
// of the sample rate rounded to a whole number. The output presentation
// time (where a renderer plays it) starts equal to the presentation time;
// the one thread that hands the buffer to a renderer may change it before
// it does, and a renderer takes the value at enqueue.

#include "platform/Foundation/Result.h"
#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/Time.h"

#include <cstdint>
#include <memory>

namespace platform::media {

class SampleBuffer {
public:
    [[nodiscard]] static Result<std::shared_ptr<SampleBuffer>> createAudio(std::shared_ptr<const BlockBuffer> data,
        std::shared_ptr<const AudioFormatDescription> format, int64_t frameCount, const Time& presentationTime);

    const std::shared_ptr<const BlockBuffer>& dataBuffer() const { return m_data; }
    const std::shared_ptr<const AudioFormatDescription>& formatDescription() const { return m_format; }
    int64_t frameCount() const { return m_frameCount; }
    const Time& presentationTime() const { return m_presentationTime; }
    Time duration() const;
    const Time& outputPresentationTime() const { return m_outputPresentationTime; }
    // Refused, leaving the time as it was, for a time that is not a number.
    [[nodiscard]] Result<void> setOutputPresentationTime(const Time& time);

    SampleBuffer(std::shared_ptr<const BlockBuffer> data, std::shared_ptr<const AudioFormatDescription> format,
        int64_t frameCount, const Time& presentationTime);

private:
    const std::shared_ptr<const BlockBuffer> m_data;
    const std::shared_ptr<const AudioFormatDescription> m_format;
    const int64_t m_frameCount;
    const Time m_presentationTime;
    Time m_outputPresentationTime;
};

} // namespace platform::media

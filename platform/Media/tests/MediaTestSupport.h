// MediaTestSupport: sample buffers of known frames for the media tests.
#pragma once

#include "platform/Media/AudioFormatDescription.h"
#include "platform/Media/BlockBuffer.h"
#include "platform/Media/SampleBuffer.h"

#include <ostream>
#include <vector>

namespace platform::media {

// For the test framework's messages.
inline void PrintTo(const Time& time, std::ostream* stream) { *stream << time.description(); }

} // namespace platform::media

namespace platform::media::testsupport {

inline std::shared_ptr<const AudioFormatDescription> stereoFloat(double rate = 44100)
{
    return AudioFormatDescription::create(AudioFormatDescription::interleavedFloat(rate)).value();
}

// `frames` frames whose left sample is first + i and right sample −(first + i).
inline std::shared_ptr<SampleBuffer> rampBuffer(int64_t frames, float first, const Time& presentationTime,
    double rate = 44100)
{
    std::vector<float> samples(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        samples[size_t(i) * 2] = first + float(i);
        samples[size_t(i) * 2 + 1] = -(first + float(i));
    }
    auto block = BlockBuffer::createWithMemoryBlock(samples.size() * sizeof(float)).value();
    if (!block->replaceDataBytes(std::as_bytes(std::span(samples)), 0))
        return nullptr;
    return SampleBuffer::createAudio(block, stereoFloat(rate), frames, presentationTime).value();
}

} // namespace platform::media::testsupport

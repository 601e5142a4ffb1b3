// AudioFormatDescription: an immutable description of a linear-PCM audio format.
#pragma once

// Made once from a stream description and shared by every sample buffer of
// that format. Only packed linear PCM with one frame a packet is described;
// anything else is refused with an error saying what is wrong. Immutable,
// so any thread may read it.

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Result.h"

#include <memory>

namespace platform::media {

class AudioFormatDescription {
public:
    [[nodiscard]] static Result<std::shared_ptr<const AudioFormatDescription>> create(
        const AudioStreamBasicDescription& description);
    // 32-bit float, packed, `channels` interleaved: the format a renderer takes.
    static AudioStreamBasicDescription interleavedFloat(double sampleRate, uint32_t channels = 2);

    const AudioStreamBasicDescription& streamDescription() const { return m_description; }
    double sampleRate() const { return m_description.mSampleRate; }
    uint32_t channelCount() const { return m_description.mChannelsPerFrame; }
    uint32_t bytesPerFrame() const { return m_description.mBytesPerFrame; }
    bool isInterleavedFloat32() const;

    explicit AudioFormatDescription(const AudioStreamBasicDescription& description) : m_description(description) { }

private:
    const AudioStreamBasicDescription m_description;
};

} // namespace platform::media

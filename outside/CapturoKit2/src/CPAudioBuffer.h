// CPAudioBuffer: deinterleaved audio of a graph's format, with room for channel conversions in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Foundation/Check.h"

// Storage is made once, at creation, for max(channels, kMinChannelCapacity)
// channels of `frames` frames, zero-filled; every later operation works
// inside it and allocates nothing (real-time safe). One thread at a time.
class CPAudioBuffer {
public:
    static constexpr uint32_t kMinChannelCapacity = 8;

    // An empty buffer (no channels, no frames).
    static std::shared_ptr<CPAudioBuffer> create() { return create(0, 0, 0); }
    static std::shared_ptr<CPAudioBuffer> create(uint32_t channels, uint32_t frames, float sampleRate);
    CPAudioBuffer(uint32_t channels, uint32_t frames, float sampleRate);
    CPAudioBuffer(const CPAudioBuffer&) = delete;
    CPAudioBuffer& operator=(const CPAudioBuffer&) = delete;

    uint32_t channels() const noexcept { return m_channels; }
    uint32_t frames() const noexcept { return m_frames; }
    float sampleRate() const noexcept { return m_sampleRate; }
    uint32_t channelCapacity() const noexcept { return uint32_t(m_pointers.size()); }

    // One pointer per channel of the capacity, each to `frames()` floats.
    float* const* deinterleavedFrames() noexcept RT_SAFE { return m_pointers.data(); }
    const float* const* deinterleavedFrames() const noexcept RT_SAFE { return m_pointers.data(); }

    // Whether `channels` channels of `frames` frames fit.
    bool fits(uint32_t channels, uint32_t frames) const noexcept RT_SAFE
    {
        return channels <= channelCapacity() && frames <= m_frames;
    }
    // Takes the count alone, within the capacity (false beyond it): for
    // audio written straight into deinterleavedFrames().
    bool setChannels(uint32_t channels) noexcept RT_SAFE
    {
        if (channels > channelCapacity())
            return false;
        m_channels = channels;
        return true;
    }
    // To `channels` channels within the capacity (false, unchanged, beyond
    // it): mono is copied to every channel, otherwise the shared channels are
    // kept and new ones are silent.
    bool convertToChannels(uint32_t channels) noexcept RT_SAFE;
    // The other buffer's channels and audio, as far as they fit here (false
    // when they do not, leaving this buffer unchanged).
    bool copyFrom(const CPAudioBuffer& other) noexcept RT_SAFE;
    void silence() noexcept RT_SAFE;

private:
    uint32_t m_channels;
    const uint32_t m_frames;
    const float m_sampleRate;
    std::vector<float> m_storage;
    std::vector<float*> m_pointers;
};

// Writes `buffer`'s audio into `channels` × `frames` interleaved samples:
// channel c from the buffer's channel c (every channel from a mono buffer),
// silence for channels and frames the buffer lacks. Real-time safe.
void CPInterleaveBuffer(const CPAudioBuffer& buffer, float* samples, uint32_t channels, uint32_t frames) noexcept RT_SAFE;

// CPAudioBuffer: channel conversion and copies inside the storage made at creation.
#include "CPAudioBuffer.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<CPAudioBuffer> CPAudioBuffer::create(uint32_t channels, uint32_t frames, float sampleRate)
{
    return std::make_shared<CPAudioBuffer>(channels, frames, sampleRate);
}

CPAudioBuffer::CPAudioBuffer(uint32_t channels, uint32_t frames, float sampleRate)
    : m_channels(channels)
    , m_frames(frames)
    , m_sampleRate(sampleRate)
{
    // Stereo at 512 frames gets 8 channels, 4096 floats in all; 12 channels get 12. Without frames
    // there is nothing to reserve, so the capacity is the channel count itself.
    const uint32_t capacity = frames == 0 ? channels : std::max(channels, kMinChannelCapacity);
    m_storage.assign(size_t(capacity) * frames, 0.0f);
    m_pointers.resize(capacity);
    // The pointers stay valid because the storage is never resized after this.
    for (uint32_t channel = 0; channel < capacity; ++channel)
        m_pointers[channel] = m_storage.data() + size_t(channel) * frames;
}

bool CPAudioBuffer::convertToChannels(uint32_t channels) noexcept
{
    if (channels > channelCapacity())
        return false;
    // Starts at the current count, so shrinking touches no samples: 2 to 1 keeps the first channel
    // and mixes nothing. Growing from 1 to 3 copies channel 0 into 1 and 2; from 2 to 4 clears 2
    // and 3, overwriting leftovers from an earlier, wider use.
    for (uint32_t channel = m_channels; channel < channels; ++channel) {
        if (m_channels == 1)
            std::memcpy(m_pointers[channel], m_pointers[0], sizeof(float) * m_frames);
        else
            std::memset(m_pointers[channel], 0, sizeof(float) * m_frames);
    }
    // Set after the loop, which still needs the old count to recognise mono.
    m_channels = channels;
    return true;
}

bool CPAudioBuffer::copyFrom(const CPAudioBuffer& other) noexcept
{
    if (!fits(other.channels(), other.frames()))
        return false;
    for (uint32_t channel = 0; channel < other.channels(); ++channel) {
        std::memcpy(m_pointers[channel], other.m_pointers[channel], sizeof(float) * other.frames());
        // A 128-frame source in a 512-frame buffer leaves 384 frames to clear, or old audio would
        // follow the new.
        std::memset(m_pointers[channel] + other.frames(), 0, sizeof(float) * (m_frames - other.frames()));
    }
    m_channels = other.channels();
    return true;
}

void CPAudioBuffer::silence() noexcept
{
    // Covers the full capacity, including channels beyond the current count, which itself stays as
    // it is.
    std::fill(m_storage.begin(), m_storage.end(), 0.0f);
}

void CPInterleaveBuffer(const CPAudioBuffer& buffer, float* samples, uint32_t channels, uint32_t frames) noexcept
{
    const float* const* source = buffer.deinterleavedFrames();
    const uint32_t shared = std::min(frames, buffer.frames());
    for (uint32_t channel = 0; channel < channels; ++channel) {
        const bool present = buffer.channels() == 1 || channel < buffer.channels();
        // A null source stands for a silent channel. Buffer channels past the requested count are
        // dropped, not mixed in.
        const float* from = present && buffer.channels() > 0 ? source[buffer.channels() == 1 ? 0 : channel] : nullptr;
        for (uint32_t frame = 0; frame < frames; ++frame)
            samples[size_t(frame) * channels + channel] = from && frame < shared ? from[frame] : 0.0f;
    }
}

// HDXBuffer: an owned block of interleaved float samples and its conversions.
#pragma once

#include "HDXChannelMapping.h"
#include "HDXIOVec.h"
#include "platform/Foundation/Check.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

// The working buffer of device, tap and capture IO: channelCount × frameCount
// samples, frame by frame (channel c of frame f at f × channelCount + c). Its
// shape is fixed at creation, the samples are the caller's to change. Only
// creation and copy() allocate: every other operation is real-time safe and
// may run on an audio thread. One thread at a time.
class HDXBuffer {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static std::shared_ptr<HDXBuffer> create(uint32_t channelCount, uint32_t frameCount, double sampleRate, bool zeroFill);
    // A buffer of the other's shape holding a copy of its samples.
    static std::shared_ptr<HDXBuffer> createWithBuffer(const HDXBuffer& buffer);
    std::shared_ptr<HDXBuffer> copy() const { return createWithBuffer(*this); }

    HDXBuffer(PassKey, uint32_t channelCount, uint32_t frameCount, double sampleRate, bool zeroFill);
    HDXBuffer(const HDXBuffer&) = delete;
    HDXBuffer& operator=(const HDXBuffer&) = delete;

    uint32_t channelCount() const noexcept { return m_channelCount; }
    uint32_t frameCount() const noexcept { return m_frameCount; }
    // Hz; 0 means unspecified.
    double sampleRate() const noexcept { return m_sampleRate; }
    float* samples() const noexcept { return m_samples.get(); }
    size_t sampleCount() const noexcept { return size_t(m_channelCount) * m_frameCount; }

    // "<HDXBuffer: 0x…, 2ch, 512@48kHz>"
    std::string description() const;

    // Equal channel and frame counts, and equal rates or an unspecified one.
    bool isEqualCFR(const HDXBuffer& buffer) const noexcept;

    void mute() noexcept RT_SAFE;
    // A linear gain: within 0.001 of 1 changes nothing, below 0.001 mutes.
    void applyGain(float gain) noexcept RT_SAFE;
    // Strict asks for exact zeros; otherwise magnitudes up to 1e-6 count as silence.
    bool isSilence() const noexcept RT_SAFE { return isSilenceStrict(true); }
    bool isSilenceStrict(bool strict) const noexcept RT_SAFE;

    // Caller arrays hold channelCount × frameCount samples: interleaved, or one
    // array of frameCount per channel. Float mixes are not limited; 16-bit
    // results are limited to the 16-bit range, and a 16-bit mix into this
    // buffer to -1..1.
    void copyToInterleavedFloats(float* floats) const noexcept RT_SAFE;
    void mixToInterleavedFloats(float* floats) const noexcept RT_SAFE;
    void copyFromInterleavedFloats(const float* floats) noexcept RT_SAFE;
    void mixFromInterleavedFloats(const float* floats) noexcept RT_SAFE;
    void copyToDeinterleavedFloats(float* const* channels) const noexcept RT_SAFE;
    void mixToDeinterleavedFloats(float* const* channels) const noexcept RT_SAFE;
    void copyFromDeinterleavedFloats(const float* const* channels) noexcept RT_SAFE;
    void mixFromDeinterleavedFloats(const float* const* channels) noexcept RT_SAFE;
    void copyToInterleavedInt16s(int16_t* values) const noexcept RT_SAFE;
    void mixToInterleavedInt16s(int16_t* values) const noexcept RT_SAFE;
    void copyFromInterleavedInt16s(const int16_t* values) noexcept RT_SAFE;
    void mixFromInterleavedInt16s(const int16_t* values) noexcept RT_SAFE;
    void copyToDeinterleavedInt16s(int16_t* const* channels) const noexcept RT_SAFE;
    void mixToDeinterleavedInt16s(int16_t* const* channels) const noexcept RT_SAFE;
    void copyFromDeinterleavedInt16s(const int16_t* const* channels) noexcept RT_SAFE;
    void mixFromDeinterleavedInt16s(const int16_t* const* channels) noexcept RT_SAFE;

    // Between buffers that agree by isEqualCFR. A copy into a buffer of another
    // shape mutes the target; a mix of unlike shapes does nothing.
    void copyToBuffer(HDXBuffer& buffer) const noexcept RT_SAFE;
    void copyFromBuffer(const HDXBuffer& buffer) noexcept RT_SAFE;
    void mixToBuffer(HDXBuffer& buffer) const noexcept RT_SAFE;
    void mixFromBuffer(const HDXBuffer& buffer) noexcept RT_SAFE;

    // Channel by channel through mappings of 1-based channel numbers, when the
    // frame counts are equal (rates and channel counts are not compared). A
    // mapping whose destination is in the target's range copies this buffer's
    // source channel into it, or clears it when the source is out of range; a
    // mix adds the source through the volume curve at the mapping's coefficient
    // and skips an out-of-range source. Mappings with named channels are
    // skipped, and unnamed target channels keep their samples. Without
    // mappings, the whole-buffer forms above.
    void copyToBuffer(HDXBuffer& buffer, std::optional<std::span<const HDXChannelMappingPtr>> channelMap) const noexcept RT_SAFE;
    void mixToBuffer(HDXBuffer& buffer, std::optional<std::span<const HDXChannelMappingPtr>> channelMap) const noexcept RT_SAFE;

    // Strided runs, one record per channel (only samples and stride are read).
    // Copying out skips channels without a pointer; copying in clears them.
    void copyToSamples(const HDXIOVec* runs) const noexcept RT_SAFE;
    void copyFromSamples(const HDXIOVec* runs) noexcept RT_SAFE;

    // Calls block(channel, frameCount, firstSample, stride) for a 1-based channel
    // that exists; nothing otherwise.
    template<typename Block>
    void processChannel(uint32_t channel, Block&& block)
    {
        if (channel >= 1 && channel <= m_channelCount)
            block(channel, m_frameCount, m_samples.get() + (channel - 1), m_channelCount);
    }
    template<typename Block>
    void processChannelsWithBlock(Block&& block)
    {
        for (uint32_t channel = 1; channel <= m_channelCount; ++channel)
            processChannel(channel, block);
    }
    // Calls block(channelCount, frameCount, channelPointers, strides) once; both
    // arrays live only for the call, on the stack up to 64 channels.
    template<typename Block>
    void processFramesWithBlock(Block&& block);

private:
    uint32_t m_channelCount;
    uint32_t m_frameCount;
    double m_sampleRate;
    std::unique_ptr<float[]> m_samples;
};

template<typename Block>
void HDXBuffer::processFramesWithBlock(Block&& block)
{
    constexpr uint32_t kStackChannels = 64;
    float* stackPointers[kStackChannels];
    int64_t stackStrides[kStackChannels];
    std::unique_ptr<float*[]> heapPointers;
    std::unique_ptr<int64_t[]> heapStrides;
    float** pointers = stackPointers;
    int64_t* strides = stackStrides;
    if (m_channelCount > kStackChannels) {
        heapPointers = std::make_unique<float*[]>(m_channelCount);
        heapStrides = std::make_unique<int64_t[]>(m_channelCount);
        pointers = heapPointers.get();
        strides = heapStrides.get();
    }
    for (uint32_t channel = 0; channel < m_channelCount; ++channel) {
        pointers[channel] = m_samples.get() + channel;
        strides[channel] = m_channelCount;
    }
    block(m_channelCount, m_frameCount, pointers, strides);
}

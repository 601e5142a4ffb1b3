// HDXAudioQueue: a ring of interleaved float frames addressed by absolute sample time.
#pragma once

#include "HDXChannelMapping.h"
#include "HDXLogOwner.h"
#include "platform/Foundation/Check.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

class HDXAudioBuffer;

// Writers mix blocks in at their sample times, readers copy or mix blocks out
// at theirs. The first write that reaches a new stretch of time clears it and
// later writes of the same times add to it, so several writers sum. What lies
// outside the readable window, from one ring length before the prepared end
// up to the smaller of the prepared and the written end, reads as silence.
// Writers must not fall more than one ring length behind: older times land on
// ring positions that hold newer frames.
//
// No lock: the user serialises every call on one queue. Reads and writes
// allocate nothing and touch each sample once; they may run on a real-time
// thread, where the only other cost is the WARNING line at a window edge.
// Channel mappings carry 1-based numbers and a coefficient that is a volume
// scalar (HDXConvertScalarToGain).
class HDXAudioQueue {
public:
    static constexpr int64_t kTimeNotSet = std::numeric_limits<int64_t>::min();

    // Four seconds at `sampleRate`, at least 48000 frames.
    HDXAudioQueue(uint32_t channelCount, double sampleRate, std::weak_ptr<const HDXLogOwner> owner);
    // `frameCount` must be at least 1.
    HDXAudioQueue(uint32_t channelCount, uint32_t frameCount, double sampleRate, std::weak_ptr<const HDXLogOwner> owner);
    HDXAudioQueue(const HDXAudioQueue&) = delete;
    HDXAudioQueue& operator=(const HDXAudioQueue&) = delete;

    // Real-time. `samples` holds channelCount × frameCount interleaved floats;
    // null, or no frames or channels, only prepares the stretch.
    void writeSampleTime(int64_t time, uint32_t channelCount, uint32_t frameCount, const float* samples) noexcept RT_SAFE;
    // Optimised silence counts as no samples. Not real-time for a
    // deinterleaved buffer, which is switched to the interleaved layout.
    void writeSampleTime(int64_t time, HDXAudioBuffer& buffer) noexcept;
    // Real-time. Through mappings from input channels to ring channels.
    void writeSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, uint32_t channelCount,
        uint32_t frameCount, const float* samples) noexcept RT_SAFE;
    void writeSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, HDXAudioBuffer& buffer) noexcept;

    // Real-time. Copies (or with `mix` adds) the window's frames into the
    // output's first min(channels) channels; outside the window those channels
    // are cleared (left as they are when mixing). Other channels are never touched.
    void readSampleTime(int64_t time, uint32_t channelCount, uint32_t frameCount, float* samples, bool mix) noexcept RT_SAFE;
    // A buffer that is optimised silence gets samples of its own first (this allocates).
    void readSampleTime(int64_t time, HDXAudioBuffer& buffer, bool mix) noexcept;
    // Real-time. Through mappings from ring channels to output channels; only
    // the mapped output channels are touched.
    void readSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, uint32_t channelCount,
        uint32_t frameCount, float* samples, bool mix) noexcept RT_SAFE;
    void readSampleTime(int64_t time, std::span<const HDXChannelMappingPtr> mappings, HDXAudioBuffer& buffer,
        bool mix) noexcept;

    // Real-time. True when no frame of the span lies in the readable window.
    bool isSilentSampleTime(int64_t time, uint32_t frameCount) const noexcept RT_SAFE;
    // Real-time. Clears the ring; the times stay.
    void zero() noexcept RT_SAFE;
    // Real-time. Prepares (clears) the ring up to time + frameCount.
    void zeroSampleTime(int64_t time, uint32_t frameCount) noexcept RT_SAFE;

    double sampleRate() const noexcept { return m_sampleRate; }
    uint32_t frameCount() const noexcept { return m_frameCount; }
    uint32_t channelCount() const noexcept { return m_channelCount; }
    // Exclusive end of what the ring has been prepared for; kTimeNotSet at first.
    int64_t eraseTime() const noexcept { return m_eraseTime; }

private:
    // One channel pairing of a copy: input (or ring) channel to ring (or output) channel, 0-based.
    struct Route {
        uint32_t from;
        uint32_t to;
        float gain;
    };
    template<typename Routes>
    void write(int64_t time, uint32_t channelCount, uint32_t frameCount, const float* samples, Routes&& routes) noexcept;
    // The WARNING lines of reads that reach outside the window.
    struct EdgeLines {
        const char* zeroFillTo;
        const char* zeroFillFrom;
    };
    static const EdgeLines kPlainEdgeLines;
    static const EdgeLines kMappedEdgeLines;
    template<typename Routes>
    void read(int64_t time, uint32_t channelCount, uint32_t frameCount, float* samples, bool mix, Routes&& routes,
        const EdgeLines& lines) noexcept;

    int64_t windowStart() const noexcept;
    int64_t windowEnd() const noexcept;
    uint32_t ringPosition(int64_t time) const noexcept;
    // Calls chunk(ringOffset, runOffset, count) for the frames [time, time + count) in ring-contiguous pieces.
    template<typename Chunk>
    void forEachChunk(int64_t time, uint64_t count, Chunk&& chunk) const noexcept;
    void logEdge(const char* format, uint32_t frames, uint32_t total) const noexcept;

    const std::weak_ptr<const HDXLogOwner> m_owner;
    const uint32_t m_channelCount;
    const uint32_t m_frameCount;
    const double m_sampleRate;
    std::vector<float> m_samples;
    int64_t m_eraseTime = kTimeNotSet;
    int64_t m_writeTime = kTimeNotSet;
};

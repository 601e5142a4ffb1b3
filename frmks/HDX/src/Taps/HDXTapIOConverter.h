// HDXTapIOConverter: runs a tap's IO block at the tap's frame count and rate inside the daemon's IO cycles.
#pragma once

#include "HDXChannelMap.h"
#include "HDXIOVec.h"

#include "platform/Foundation/Check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HDXBuffer;
struct vlesampler;

// A callback of one tap block: the sample time and one strided run per channel
// (stride channelCount, the queues being interleaved), as HDXBuffer's
// copyFromSamples/copyToSamples take them. A plain function and its context,
// so a cycle never allocates.
struct HDXTapIOCallback {
    void (*function)(void* context, int64_t sampleTime, const HDXIOVec* runs) = nullptr;
    void* context = nullptr;
    void operator()(int64_t sampleTime, const HDXIOVec* runs) const { function(context, sampleTime, runs); }
};

// Each daemon cycle appends one daemon block to the input queue (resampled
// when the rates differ), hands tap blocks to the callbacks until the output
// queue covers the cycle, and takes one daemon block back out. Both queues
// start half a tap block deep: the latency in each direction. Everything is
// allocated at creation; a cycle is real-time safe. One thread at a time.
class HDXTapIOConverter {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Null, with an ERROR line, when a count is 0, a rate is not a positive
    // finite number, the queues would be unreasonably large, or a resampler
    // cannot be made for the two rates: the formats come from the daemon.
    static std::unique_ptr<HDXTapIOConverter> create(uint32_t channelCount, HDXChannelMapPtr channelMap,
        uint32_t contextFrameCount, uint32_t convertedFrameCount, double contextSampleRate,
        double convertedSampleRate);

    HDXTapIOConverter(PassKey, uint32_t channelCount, HDXChannelMapPtr channelMap, uint32_t contextFrameCount,
        uint32_t convertedFrameCount, double contextSampleRate, double convertedSampleRate, uint32_t capacity);
    ~HDXTapIOConverter();
    HDXTapIOConverter(const HDXTapIOConverter&) = delete;
    HDXTapIOConverter& operator=(const HDXTapIOConverter&) = delete;

    // The most frames, and samples, a queue may hold; beyond them no converter is made.
    static constexpr uint64_t kMaximumCapacity = 1 << 20;
    static constexpr uint64_t kMaximumQueueSamples = 1 << 25;

    // One daemon cycle, in place on `buffer` (the daemon's format). `input`
    // reads a tap block, `output` writes one; `*sampleTime` advances by the
    // tap frame count for each block.
    void performIO(int64_t* sampleTime, HDXBuffer& buffer, HDXTapIOCallback input, HDXTapIOCallback output) noexcept RT_SAFE;

    uint32_t channelCount() const { return m_channelCount; }
    const HDXChannelMapPtr& channelMap() const { return m_channelMap; }
    std::vector<HDXChannelMappingPtr> channelMappings() const;
    uint32_t contextFrameCount() const { return m_contextFrameCount; }
    double contextSampleRate() const { return m_contextSampleRate; }
    uint32_t convertedFrameCount() const { return m_convertedFrameCount; }
    double convertedSampleRate() const { return m_convertedSampleRate; }
    uint32_t capacity() const { return m_capacity; }
    // Frames held: 0 the input queue, 1 the output queue.
    uint32_t fill(int queue) const { return m_fill[queue]; }

    // "<HDXTapIOConverter: 0x…, [map], frames: 512 -> 256, rate: 48kHz -> 44.1kHz>"
    std::string description() const;

private:
    enum Queue { kInput = 0, kOutput = 1 };

    float* frameAt(Queue queue, uint32_t frame) const noexcept { return m_storage[queue].get() + size_t(frame) * m_channelCount; }
    const HDXIOVec* runsAt(Queue queue, uint32_t frame) const noexcept;
    void appendInput(const HDXBuffer& buffer) noexcept;
    void padInputFront() noexcept;
    void removeFront(Queue queue, uint32_t frames) noexcept;
    void takeOutput(HDXBuffer& buffer, uint32_t needed) noexcept;

    const uint32_t m_channelCount;
    const HDXChannelMapPtr m_channelMap;
    const uint32_t m_contextFrameCount;
    const uint32_t m_convertedFrameCount;
    const double m_contextSampleRate;
    const double m_convertedSampleRate;
    const uint32_t m_capacity;
    uint32_t m_fill[2] = {};
    std::unique_ptr<float[]> m_storage[2];
    vlesampler* m_resamplers[2] = {};
    // Per-channel tables of a cycle, made once.
    std::unique_ptr<HDXIOVec[]> m_runs;
    std::unique_ptr<const float*[]> m_from;
    std::unique_ptr<float*[]> m_to;
};

// HDXAudioIOConverter: runs a session at its own frame count and rate on a device that cycles at another.
#pragma once

#include "HDXDeviceNode.h"
#include "HDXIOVec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ausampler;
struct ausampler_iovec;
class HDXCaptureIO;
class HDXClockConverter;
class HDXSessionRunnerLink;
class HDXUnstableClock;

// A device context hands every device cycle to it when the device's frame
// count or rate differs from the session's. Each direction keeps a FIFO in
// the session's format over the device channels its nodes use: a device cycle
// converts its input into the input FIFO (resampling when the rates differ),
// runs as many session cycles as the FIFOs allow or need, and converts the
// output FIFO back into the device's output channels, keeping the session
// clock in step with the device's. "Context" is the device side here,
// "converted" the session side.
//
// A direction whose nodes use no device channel has no FIFO and does no work;
// a channel the device's descriptors of a cycle do not carry reads as silence
// and is not written.
//
// The runner's queue: set-up and updateChannelMap() allocate; a device cycle
// (real-time, in the device context's processing cycle) allocates nothing.
class HDXAudioIOConverter {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    enum Direction : size_t { kInput = 0, kOutput = 1 };
    using Nodes = std::array<std::vector<HDXDeviceNodePtr>, 2>;
    using Captures = std::vector<std::shared_ptr<HDXCaptureIO>>;

    // Keeps the viable nodes of each direction. `channelCount` holds the
    // device's input and output channel counts.
    static std::unique_ptr<HDXAudioIOConverter> create(std::shared_ptr<HDXSessionRunnerLink> sessionRunner, const Nodes& nodes,
        Captures captures, std::array<uint32_t, 2> channelCount, uint32_t contextFrameCount, uint32_t convertedFrameCount,
        double contextSampleRate, double convertedSampleRate);
    HDXAudioIOConverter(PassKey, std::shared_ptr<HDXSessionRunnerLink> sessionRunner, const Nodes& nodes, Captures captures,
        std::array<uint32_t, 2> channelCount, uint32_t contextFrameCount, uint32_t convertedFrameCount,
        double contextSampleRate, double convertedSampleRate);
    ~HDXAudioIOConverter();
    HDXAudioIOConverter(const HDXAudioIOConverter&) = delete;
    HDXAudioIOConverter& operator=(const HDXAudioIOConverter&) = delete;

    // "<HDXAudioIOConverter: 0x…, input [1, 2], output [1], frameCount: 512 -> 128>"
    std::string description() const;

    // Recomputes the used channels, the FIFOs' capacity, the samplers and the
    // FIFOs, which restart with their initial silence. Allocates.
    void updateChannelMap();
    // Real-time. One device cycle at host time `hostTime` and device sample
    // time `sampleTime`; `samples[kInput]` and `samples[kOutput]` hold one
    // descriptor per device channel (index = channel − 1).
    void performIOWithAbsoluteTime(uint64_t hostTime, int64_t sampleTime,
        const std::array<std::span<const HDXIOVec>, 2>& samples) noexcept;

    uint32_t contextFrameCount() const { return m_contextFrameCount; }
    uint32_t convertedFrameCount() const { return m_convertedFrameCount; }
    double contextSampleRate() const { return m_contextSampleRate; }
    double convertedSampleRate() const { return m_convertedSampleRate; }
    const std::shared_ptr<HDXUnstableClock>& contextClock() const { return m_contextClock; }
    const std::shared_ptr<HDXUnstableClock>& convertedClock() const { return m_convertedClock; }
    const std::shared_ptr<HDXClockConverter>& clockConverter() const { return m_clockConverter; }

    // What the FIFOs hold, for whoever must know.
    uint32_t bufferFrameCountMax() const { return m_bufferFrameCountMax; }
    uint32_t bufferFrameCount(Direction direction) const { return m_bufferFrameCount[direction]; }
    const std::vector<uint32_t>& usageMap(Direction direction) const { return m_usageMap[direction]; }
    bool hasSampler(Direction direction) const { return m_samplers[direction] != nullptr; }
    int64_t sampleSyncOffset() const { return m_sampleSyncOffset; }

private:
    struct SamplerDeleter {
        void operator()(ausampler* sampler) const;
    };

    // A direction with nodes that use device channels.
    bool isActive(Direction direction) const { return m_contains[direction] && m_usageChannelCount[direction] > 0; }
    float* slot(Direction direction, uint32_t frame, uint32_t index) noexcept;

    uint32_t _performInput(int64_t& sampleTime) noexcept;
    uint32_t _performOutput(int64_t& sampleTime) noexcept;
    uint32_t _performInputOutput(int64_t& sampleTime) noexcept;
    bool _performInputCallBack(int64_t sampleTime, uint32_t& bufferFramesConsumed) noexcept;
    void _performOutputCallBack(int64_t sampleTime) noexcept;
    uint32_t _outputFramesNeeded() const noexcept;
    void _offsetInputBuffer(uint32_t frames) noexcept;
    void _slideInputBuffer(uint32_t bufferFramesConsumed) noexcept;
    void _slideOutputBuffer(uint32_t frames) noexcept;
    void convertInput(std::span<const HDXIOVec> device, uint32_t produced) noexcept;
    void convertOutput(std::span<const HDXIOVec> device, uint32_t taken) noexcept;
    void notifyCycle(uint64_t sampleTime) noexcept;

    const std::shared_ptr<HDXSessionRunnerLink> m_sessionRunner;
    Nodes m_nodes;
    const Captures m_captures;
    uint64_t m_lastSampleTime = ~uint64_t(0);
    const std::array<uint32_t, 2> m_contextChannelCount;
    const uint32_t m_contextFrameCount;
    const double m_contextSampleRate;
    const uint32_t m_convertedFrameCount;
    const double m_convertedSampleRate;
    std::array<bool, 2> m_contains{};
    std::array<std::vector<uint32_t>, 2> m_usageMap;
    std::array<uint32_t, 2> m_usageChannelCount{};
    uint32_t m_bufferFrameCountMax = 0;
    std::array<uint32_t, 2> m_bufferFrameCount{};
    std::array<uint32_t, 2> m_bufferFrameSize{};
    std::array<std::vector<float>, 2> m_buffers;
    std::array<std::unique_ptr<ausampler, SamplerDeleter>, 2> m_samplers;
    int64_t m_sampleSyncOffset = 0;
    std::shared_ptr<HDXUnstableClock> m_contextClock;
    std::shared_ptr<HDXUnstableClock> m_convertedClock;
    std::shared_ptr<HDXClockConverter> m_clockConverter;
    // Made in updateChannelMap(), so that a cycle allocates nothing.
    std::array<std::vector<HDXIOVec>, 2> m_nodeDescriptors;
    std::vector<ausampler_iovec> m_samplerFrom;
    std::vector<ausampler_iovec> m_samplerTo;
    float m_silence = 0.0f;   // Read for a device channel a cycle does not carry.
    float m_sink = 0.0f;      // Written for one it cannot take.
};

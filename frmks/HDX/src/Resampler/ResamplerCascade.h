// ResamplerCascade: the chain of filter stages behind a vlesampler handle.
#pragma once

#include "ResamplerStage.h"
#include "vlesampler.h"

#include <memory>
#include <vector>

// The opaque handle of the C interface. The cascade processes in floats
// (sample size 4) or, for custom cascades, doubles (8).
struct vlesampler {
    virtual ~vlesampler() = default;

    uint32_t sampleSize = 4;
    uint32_t channels = 0;
    bool drift = false;
};

namespace vles {

// Built off the audio thread (all buffers are sized then); resample(),
// advanceSilence() and setDriftRatio() allocate nothing and take no locks.
// One thread drives a cascade at a time.
template<typename T>
class ResamplerCascade final : public vlesampler {
public:
    // Null when a stage cannot be built.
    static std::unique_ptr<ResamplerCascade> create(const std::vector<vlesampler_stage_spec>& stages, uint32_t channels,
        bool drift);

    void reset(bool preroll) noexcept;
    int32_t padding() const noexcept;
    int32_t outputSamples(int32_t inputFrames) const noexcept;
    int32_t inputSamples(int32_t outputFrames) const noexcept;
    int32_t advanceSilence(int32_t inputFrames) noexcept;
    void setDriftRatio(double ratio) noexcept;

    // Input and output are per-channel pointers `stride` samples apart. U is
    // float or double; float input to a double cascade is converted in chunks.
    template<typename U>
    int32_t resample(const U* const* input, int32_t inputStride, U* const* output, int32_t outputStride,
        int32_t* inputFrames, int32_t outputLimit) noexcept;

    size_t stageCount() const noexcept { return m_stages.size(); }
    const ResamplerStage<T>& stage(size_t index) const noexcept { return *m_stages[index]; }
    int32_t chunkFrames() const noexcept { return m_chunk; }

    ResamplerCascade(std::vector<std::unique_ptr<ResamplerStage<T>>> stages, uint32_t channels, bool drift);

private:
    T* buffer(int which, uint32_t channel) noexcept
    {
        return m_buffers[static_cast<size_t>(which)].data() + static_cast<size_t>(channel) * m_bufferFrames;
    }
    // Runs one chunk of `frames` input frames through every stage; the result lands
    // in buffer(returned side, channel) and its length in `produced`.
    template<typename U>
    int runChunk(const U* const* input, int32_t stride, int32_t offset, int32_t frames, int32_t* produced) noexcept;

    std::vector<std::unique_ptr<ResamplerStage<T>>> m_stages;
    int32_t m_chunk = 1024;
    size_t m_bufferFrames = 0;
    std::vector<T> m_buffers[2];
    std::vector<T> m_converted; // float input of a double cascade, one chunk per channel
    std::vector<const T*> m_sources; // each channel's input to the stage at work
    std::vector<T*> m_targets; // and its output
    std::vector<T> m_pending;
    size_t m_pendingFrames = 0; // capacity per channel
    int32_t m_pendingStart = 0;
    int32_t m_pendingCount = 0;
};

} // namespace vles

// ResamplerStage: one filter stage of the resampler cascade, with a state per channel.
#pragma once

#include "vlesampler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vles {

// The longest prototype a stage accepts (the generator's own size limit), so a
// custom chain cannot ask for gigabytes.
inline constexpr int64_t kMaxStageTaps = int64_t(1) << 26;

// A stage sees its input as one stream per channel. Every channel keeps the
// last `history()` input samples in front of a block-sized window (`line`), and
// a count of input samples still to arrive before its next output is due: 1
// means the next sample completes an output; a larger count means the stage is
// still filling or is skipping input (the stepping overshot the previous block).
//
// Built and prepared off the audio thread; every `noexcept` member is real-time
// safe (no allocation) once prepare() has run. One thread drives a stage at a time.
template<typename T>
class ResamplerStage {
public:
    virtual ~ResamplerStage() = default;

    // Sizes the per-channel windows for blocks of up to `maxInput` samples. Allocates.
    void prepare(uint32_t channels, int32_t maxInput);

    // Aligned (`preroll` false): the group delay is absorbed, so the first output
    // lines up with the first input. Preroll: the delay line is silence and every
    // input sample counts from the start.
    virtual void reset(bool preroll) noexcept = 0;
    // This stage's contribution to the cascade's delay, in its input samples.
    virtual int32_t padding() const noexcept = 0;
    // Outputs `count` inputs yield now (exact) or in the long run (estimate).
    virtual int64_t outputSamples(uint32_t channel, int64_t count, bool estimate) const noexcept = 0;
    // Inputs needed now for `outputs` outputs.
    virtual int64_t inputSamples(uint32_t channel, int64_t outputs) const noexcept = 0;
    // Consumes `count` samples (`stride` apart) into contiguous `output`; returns the outputs written.
    virtual int32_t process(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count, T* output) noexcept = 0;
    // process() for every channel: `inputs[c]` into `outputs[c]`. Returns the
    // last channel's outputs (channels driven alike all write as many).
    virtual int32_t processChannels(
        const T* const* inputs, ptrdiff_t stride, int32_t count, T* const* outputs) noexcept;
    // Advances over `count` silent inputs without computing; returns the outputs that yields.
    int32_t advanceSilence(uint32_t channel, int32_t count) noexcept;
    // The most outputs a block of `count` inputs can yield, for sizing buffers.
    virtual int64_t maxOutputs(int64_t count) const noexcept = 0;
    virtual void setDriftRatio(double) noexcept { }

    uint32_t channelCount() const noexcept { return static_cast<uint32_t>(m_toNext.size()); }
    int64_t pendingInput(uint32_t channel) const noexcept { return m_toNext[channel]; }

protected:
    // Samples of history each channel keeps: the filter's length less one.
    virtual int32_t history() const noexcept = 0;
    // Steps the counters over `count` inputs as process() would, producing nothing.
    virtual int32_t skip(uint32_t channel, int32_t count) noexcept = 0;

    T* line(uint32_t channel) noexcept { return m_lines.data() + channel * m_lineLength; }
    const T* line(uint32_t channel) const noexcept { return m_lines.data() + channel * m_lineLength; }
    // Copies a block in behind the history; returns where the history starts.
    T* load(uint32_t channel, const T* input, ptrdiff_t stride, int32_t count) noexcept;
    // Keeps the newest history() samples of history and block for the next block.
    void save(uint32_t channel, int32_t count) noexcept;
    // Zeroes every channel's history.
    void clearHistory() noexcept;

    std::vector<int64_t> m_toNext;

private:
    std::vector<T> m_lines;
    size_t m_lineLength = 0;
};

} // namespace vles

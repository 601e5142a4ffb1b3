// PipeWireDriftResampler: the variable-ratio resampler that drift-corrects an aggregate's sub-device on another driver, installed from above.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::coreaudio {

// The backend has no resampler of its own: the engine's is installed here
// (setDriftResamplerFactory), as the taps' source is into the playback. One
// is made per corrected sub-device off the data thread, where the factory may
// allocate, and then runs only on the data thread of the aggregate's cycle,
// where none of its calls may lock, allocate or log.
class PipeWireDriftResampler {
public:
    virtual ~PipeWireDriftResampler() = default;

    // Output frames per input frame for what follows; false, the ratio in force staying, outside what the resampler takes.
    virtual bool setRatio(double ratio) noexcept = 0;
    // The input frames that `outputFrames` more need now.
    virtual uint32_t inputFrames(uint32_t outputFrames) const noexcept = 0;
    // Resamples up to `inputFrames` interleaved frames of `input` into at most
    // `outputFrames` of `output` (as many channels as it was made for);
    // answers the frames written, and the frames it took in `consumed`.
    virtual uint32_t process(const float* input, uint32_t inputFrames, uint32_t& consumed, float* output, uint32_t outputFrames) noexcept = 0;
};

// A resampler of `channels` interleaved channels for blocks of up to `maxFrames`; null when it cannot be made.
using PipeWireDriftResamplerFactory = std::function<std::unique_ptr<PipeWireDriftResampler>(uint32_t channels, uint32_t maxFrames)>;

// Any thread: the factory the aggregates made from now on use; an empty one takes it away again.
void setDriftResamplerFactory(PipeWireDriftResamplerFactory factory);
// Any thread but a data thread: a resampler of the factory installed, or null without one.
std::unique_ptr<PipeWireDriftResampler> makeDriftResampler(uint32_t channels, uint32_t maxFrames);

} // namespace platform::coreaudio

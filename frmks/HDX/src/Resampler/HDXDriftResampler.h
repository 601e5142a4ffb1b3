// HDXDriftResampler: the engine's variable-ratio resampler, as the one the PipeWire backend drift-corrects an aggregate's sub-devices with.
#pragma once

#include "vlesampler.h"

#include "platform/CoreAudio/PipeWireDriftResampler.h"

#include <cstdint>
#include <memory>

// A cascade of the drift stage alone (equal nominal rates: the devices of one
// graph share its rate), aligned so that its first output is its first input.
// Made off the data thread; setRatio(), inputFrames() and process() are the
// cascade's real-time calls and allocate nothing.
class HDXDriftResampler final : public platform::coreaudio::PipeWireDriftResampler {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Null when the cascade cannot be made for `channels`.
    static std::unique_ptr<HDXDriftResampler> create(uint32_t channels, uint32_t maxFrames);
    // Makes this the backend's drift correction, for every aggregate made from now on.
    static void install();

    HDXDriftResampler(PassKey, vlesampler* sampler, uint32_t channels);
    ~HDXDriftResampler() override;
    HDXDriftResampler(const HDXDriftResampler&) = delete;
    HDXDriftResampler& operator=(const HDXDriftResampler&) = delete;

    bool setRatio(double ratio) noexcept override;
    uint32_t inputFrames(uint32_t outputFrames) const noexcept override;
    uint32_t process(const float* input, uint32_t inputFrames, uint32_t& consumed, float* output, uint32_t outputFrames) noexcept override;

private:
    vlesampler* m_sampler;
    const uint32_t m_channels;
    // Each channel's first sample, interleaved: made once, pointed anew by each call.
    std::unique_ptr<const float*[]> m_inputs;
    std::unique_ptr<float*[]> m_outputs;
};

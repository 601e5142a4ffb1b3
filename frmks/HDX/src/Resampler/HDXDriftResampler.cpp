// HDXDriftResampler: a drift-only vlesampler cascade behind the backend's resampler interface.
#include "HDXDriftResampler.h"

#include <algorithm>
#include <climits>

// Channel count and frame count are checked before anything is built, and `maxFrames` is only
// checked: the cascade sizes its own buffers in chunks, so the value is not passed on.
std::unique_ptr<HDXDriftResampler> HDXDriftResampler::create(uint32_t channels, uint32_t maxFrames)
{
    if (channels == 0 || channels > VLESAMPLER_MAX_CHANNELS || maxFrames == 0 || maxFrames > uint32_t(INT32_MAX))
        return nullptr;
    vlesampler* sampler = vlesampler_create(0, channels, nullptr, 1, 48000, 48000, 0);
    if (!sampler)
        return nullptr;
    vlesampler_reset(sampler);
    // From here the object owns the raw handle and destroys it in its destructor.
    return std::make_unique<HDXDriftResampler>(PassKey {}, sampler, channels);
}

void HDXDriftResampler::install()
{
    platform::coreaudio::setDriftResamplerFactory([](uint32_t channels, uint32_t maxFrames) -> std::unique_ptr<PipeWireDriftResampler> {
        return create(channels, maxFrames);
    });
}

HDXDriftResampler::HDXDriftResampler(PassKey, vlesampler* sampler, uint32_t channels)
    : m_sampler(sampler)
    , m_channels(channels)
    , m_inputs(std::make_unique<const float*[]>(channels))
    , m_outputs(std::make_unique<float*[]>(channels))
{
}

HDXDriftResampler::~HDXDriftResampler()
{
    vlesampler_destroy(m_sampler);
}

bool HDXDriftResampler::setRatio(double ratio) noexcept
{
    return vlesampler_set_drift_ratio(m_sampler, ratio);
}

uint32_t HDXDriftResampler::inputFrames(uint32_t outputFrames) const noexcept
{
    // The clamp comes before the cast, since a count above INT32_MAX would turn negative as an
    // int32_t.
    const int32_t wanted = vlesampler_input_samples(m_sampler, int32_t(std::min<uint32_t>(outputFrames, INT32_MAX)));
    return wanted > 0 ? uint32_t(wanted) : 0;
}

uint32_t HDXDriftResampler::process(const float* input, uint32_t inputFrames, uint32_t& consumed, float* output, uint32_t outputFrames) noexcept
{
    // The cascade takes a limit of 0 as none.
    consumed = 0;
    // Passing an output size of 0 on would lift the limit and let the cascade write past the
    // caller's buffer.
    if (outputFrames == 0 || inputFrames == 0)
        return 0;
    // Channel c starts at sample c and steps by the channel count, so with two channels, channel 1
    // reads samples 1, 3, 5.
    for (uint32_t channel = 0; channel < m_channels; ++channel) {
        m_inputs[channel] = input + channel;
        m_outputs[channel] = output + channel;
    }
    // Goes in as the frames offered and comes back as the frames used, which may be fewer once the
    // output is full.
    int32_t taken = int32_t(std::min<uint32_t>(inputFrames, INT32_MAX));
    const int32_t written = vlesampler_resample(m_sampler, m_inputs.get(), int32_t(m_channels), m_outputs.get(), int32_t(m_channels), &taken,
        int32_t(std::min<uint32_t>(outputFrames, INT32_MAX)));
    consumed = taken > 0 ? uint32_t(taken) : 0;
    return written > 0 ? uint32_t(written) : 0;
}

// vlesampler: the polyphase sample-rate converter's C interface, for real-time threads.
#include "vlesampler.h"

#include "ResamplerCascade.h"
#include "ResamplerStructure.h"

#include <cmath>
#include <new>

using vles::ResamplerCascade;

namespace {

// Forms the C boundary of the converter: checks arguments, has chooseStructure pick the stages, or
// takes them from the caller, and wraps them in a cascade held through an opaque pointer. The
// cascade works in float or double, and sampleSize records which, so later calls go through
// `visit` to reach the right type. A handle comes from one of the two create functions and ends in
// vlesampler_destroy.
ResamplerCascade<float>* floats(vlesampler* sampler)
{
    return sampler && sampler->sampleSize == 4 ? static_cast<ResamplerCascade<float>*>(sampler) : nullptr;
}

ResamplerCascade<double>* doubles(vlesampler* sampler)
{
    return sampler && sampler->sampleSize == 8 ? static_cast<ResamplerCascade<double>*>(sampler) : nullptr;
}

// Calls `work` with the cascade, whichever sample type it processes in.
template<typename Work>
auto visit(const vlesampler* sampler, Work&& work)
{
    // The sampler must not be null, so callers check first. The cast lets the const queries share
    // this path, and `work` must return the same type for both cascades.
    auto* mutableSampler = const_cast<vlesampler*>(sampler);
    if (auto* cascade = doubles(mutableSampler))
        return work(*cascade);
    return work(*floats(mutableSampler));
}

} // namespace

extern "C" {

vlesampler* vlesampler_create(uint32_t flags, uint32_t channels, double* ratio, int drift_allowed, double input_rate,
    double output_rate, double tolerance)
{
    if (!(input_rate > 0.0) || !(output_rate > 0.0) || !std::isfinite(input_rate) || !std::isfinite(output_rate))
        return nullptr;
    // Limits conversion to a factor of 256 either way; exactly 256 is accepted.
    if (input_rate / output_rate > 256.0 || output_rate / input_rate > 256.0)
        return nullptr;
    if (channels < 1 || channels > VLESAMPLER_MAX_CHANNELS)
        return nullptr;
    // VLESAMPLER_DRIFT wins over everything. Otherwise the caller must allow drift and set neither
    // opt-out flag.
    const bool drift = (flags & VLESAMPLER_DRIFT)
        || (drift_allowed && !(flags & (VLESAMPLER_NO_DRIFT_A | VLESAMPLER_NO_DRIFT_B)));
    // Design allocates; running out of memory is a failed creation, not an
    // exception through a C interface.
    try {
        const auto structure = vles::chooseStructure(flags, drift, input_rate, output_rate, tolerance);
        // An empty stage list is valid and means equal rates without drift. The limit includes the
        // drift stage.
        if (!structure || structure->stages.size() > VLESAMPLER_MAX_STAGES)
            return nullptr;
        auto cascade = ResamplerCascade<float>::create(structure->stages, channels, drift);
        if (!cascade)
            return nullptr;
        // Written only on success, so a failed call leaves the caller's value alone.
        if (ratio)
            *ratio = structure->ratio;
        // Ownership passes to the caller, who returns it through vlesampler_destroy.
        return cascade.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

vlesampler* vlesampler_create_custom(uint32_t flags, uint32_t channels, uint32_t sample_size,
    const vlesampler_chain* chain)
{
    // The count is checked before the stages are copied, since it bounds the read.
    if (!chain || chain->count > VLESAMPLER_MAX_STAGES || channels < 1 || channels > VLESAMPLER_MAX_CHANNELS)
        return nullptr;
    const bool drift = flags & VLESAMPLER_DRIFT;
    std::vector<vlesampler_stage_spec> stages(chain->stages, chain->stages + chain->count);
    double product = 1.0;
    for (const vlesampler_stage_spec& stage : stages)
        product *= stage.rate_factor;
    // Refuses a zero, negative, infinite or NaN overall ratio.
    if (!(product > 0.0) || !std::isfinite(product))
        return nullptr;
    if (drift)
        stages.insert(stages.begin(), vles::driftStage());
    // Checked again because the drift stage may have pushed a full chain over the limit.
    if (stages.size() > VLESAMPLER_MAX_STAGES)
        return nullptr;
    try {
        if (sample_size == 4)
            return ResamplerCascade<float>::create(stages, channels, drift).release();
        if (sample_size == 8)
            return ResamplerCascade<double>::create(stages, channels, drift).release();
    } catch (const std::bad_alloc&) {
    }
    // Reached for a sample size other than 4 or 8, or when memory ran out.
    return nullptr;
}

void vlesampler_destroy(vlesampler* sampler)
{
    delete sampler;
}

void vlesampler_reset(vlesampler* sampler)
{
    if (sampler)
        visit(sampler, [](auto& cascade) { cascade.reset(false); });
}

// Differs from vlesampler_reset only in the flag given to the cascade's reset.
void vlesampler_preroll(vlesampler* sampler)
{
    if (sampler)
        visit(sampler, [](auto& cascade) { cascade.reset(true); });
}

int32_t vlesampler_padding(const vlesampler* sampler)
{
    return sampler ? visit(sampler, [](auto& cascade) { return cascade.padding(); }) : 0;
}

int32_t vlesampler_output_samples(const vlesampler* sampler, int32_t input_frames)
{
    return sampler ? visit(sampler, [&](auto& cascade) { return cascade.outputSamples(input_frames); }) : 0;
}

int32_t vlesampler_input_samples(const vlesampler* sampler, int32_t output_frames)
{
    return sampler ? visit(sampler, [&](auto& cascade) { return cascade.inputSamples(output_frames); }) : 0;
}

int32_t vlesampler_resample(vlesampler* sampler, const float* const* input, int32_t input_stride,
    float* const* output, int32_t output_stride, int32_t* input_frames, int32_t output_limit)
{
    // Reports zero frames consumed, so a caller that advances by this count stays where it is.
    if (!sampler || !input_frames) {
        if (input_frames)
            *input_frames = 0;
        return 0;
    }
    // Float buffers are accepted by double cascades as well.
    return visit(sampler, [&](auto& cascade) {
        return cascade.resample(input, input_stride, output, output_stride, input_frames, output_limit);
    });
}

int32_t vlesampler_resampleD(vlesampler* sampler, const double* const* input, int32_t input_stride,
    double* const* output, int32_t output_stride, int32_t* input_frames, int32_t output_limit)
{
    // Double buffers need a double cascade; a float one is treated like null and consumes nothing.
    auto* cascade = doubles(sampler);
    if (!cascade) {
        if (input_frames)
            *input_frames = 0;
        return 0;
    }
    if (!input_frames)
        return 0;
    return cascade->resample(input, input_stride, output, output_stride, input_frames, output_limit);
}

int32_t vlesampler_advance_silence(vlesampler* sampler, int32_t input_frames)
{
    if (!sampler || input_frames < 1)
        return 0;
    return visit(sampler, [&](auto& cascade) { return cascade.advanceSilence(input_frames); });
}

bool vlesampler_set_drift_ratio(vlesampler* sampler, double ratio)
{
    // The bounds are inclusive, and the negated form also refuses NaN. The range is judged before
    // the sampler, so a null sampler with a valid ratio still gives true.
    if (!(ratio >= 0.5 && ratio <= 1.5))
        return false;
    if (sampler)
        visit(sampler, [&](auto& cascade) { cascade.setDriftRatio(ratio); });
    return true;
}

} // extern "C"

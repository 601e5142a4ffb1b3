// prm_smoother: a linear gain ramp per frame, remembered between buffers.
#include "prm_smoother.h"

#include <cmath>
#include <new>

#include "platform/Foundation/Check.h"

// The state carried from one buffer to the next. Creation derives stepPerFrame once from the speed
// and the sample rate, applying a volume moves value towards the target it is given, and the
// getters read the fields back as they stand.
struct prm_smoother {
    float sampleRate;
    float speed;
    float value;
    float stepPerFrame;  // The most the gain moves in one frame; 0 for a jump.
};

prm_smoother* prm_smoother_create(float sample_rate, float start_value, float speed)
{
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (!(sample_rate > 0))
        return nullptr;
    auto* smoother = new (std::nothrow) prm_smoother;
    if (!smoother)
        return nullptr;
    smoother->sampleRate = sample_rate;
    smoother->speed = speed;
    smoother->value = start_value;
    // Speed times rate is the number of frames in a full step, so its inverse is the gain per
    // frame: 1 s at 100 Hz gives 0.01.
    smoother->stepPerFrame = speed > 0 ? 1.0f / (speed * sample_rate) : 0.0f;
    return smoother;
}

void prm_smoother_destroy(prm_smoother* smoother)
{
    delete smoother;
}

float prm_smoother_get_speed(const prm_smoother* smoother)
{
    return smoother->speed;
}

float prm_smoother_get_sr(const prm_smoother* smoother)
{
    return smoother->sampleRate;
}

float prm_smoother_get_smoothed_value(const prm_smoother* smoother)
{
    return smoother->value;
}

RT_SAFE void prm_smoother_apply_volume_interleaved(prm_smoother* smoother, float* samples, uint32_t channels,
    uint32_t frames, float target)
{
    float value = smoother->value;
    const float step = smoother->stepPerFrame;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        if (value != target) {
            float distance = target - value;
            // The last move lands exactly on the target instead of passing it, so the gain then
            // rests there: with a step of 0.01, a remaining distance of 0.004 is taken whole.
            // copysign turns the step downwards when the target is lower.
            value = (step == 0 || std::fabs(distance) <= step) ? target : value + std::copysign(step, distance);
        }
        // Widened before the multiplication so that the offset does not wrap at 32 bits.
        float* first = samples + static_cast<size_t>(frame) * channels;
        for (uint32_t channel = 0; channel < channels; ++channel)
            first[channel] *= value;
    }
    smoother->value = value;
}

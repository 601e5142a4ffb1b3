/*
 * Boosts and limits samples in place, one by one, keeping no state between blocks.
 */
#include "WLDerazUzodeNode.h"

#include <cmath>

float WLDerazUzodeNode::limit(float sample) noexcept
{
    const float magnitude = std::fabs(sample);
    if (!(magnitude > kKnee))
        return sample;
    // A sample of 0.5 arrives boosted to 1.0 and leaves as 0.75 + 0.25 * tanh(1), about 0.94.
    const float bent = kKnee + (1 - kKnee) * std::tanh((magnitude - kKnee) / (1 - kKnee));
    return std::copysign(bent, sample);
}

void WLDerazUzodeNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (!magicOn())
        return;
    for (uint32_t c = 0; c < channelCount; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            channels[c][i] = limit(channels[c][i] * kBoost);
}

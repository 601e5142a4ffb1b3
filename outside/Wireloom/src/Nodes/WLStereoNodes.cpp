/*
 * Scales or mixes the first two channels in place, with gains worked out once per block; a mono
 * signal passes unchanged.
 */
#include "WLStereoNodes.h"

#include <algorithm>

void WLBalanceNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (channelCount < 2)
        return;
    const float b = balance();
    const float left = std::min(1.0f, 1 - b), right = std::min(1.0f, 1 + b);
    for (uint32_t i = 0; i < frames; ++i) {
        channels[0][i] *= left;
        channels[1][i] *= right;
    }
}

void WLPanNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (channelCount < 2)
        return;
    const float p = pan();
    const float toRight = std::max(p, 0.0f), toLeft = std::max(-p, 0.0f);
    for (uint32_t i = 0; i < frames; ++i) {
        // Both samples are read before either is written, since each output may need the old pair.
        // At pan 0.25 the left becomes 0.75 l and the right r + 0.25 l.
        const float l = channels[0][i], r = channels[1][i];
        channels[0][i] = l * (1 - toRight) + r * toLeft;
        channels[1][i] = r * (1 - toLeft) + l * toRight;
    }
}

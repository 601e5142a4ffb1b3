/*
 * Turns each block's mean square into a level above a tracked floor, and that level into the gain
 * the block ramps to. m_floor and m_gain carry over between blocks, so reset() puts them back for
 * a new run. The estimate leaves the real-time side through the atomic that stateValue() reads.
 */
#include "WLSpeechDenoiseNode.h"

#include <algorithm>
#include <cmath>

std::optional<WLNode::Value> WLSpeechDenoiseNode::stateValue(const std::string& key) const
{
    if (key == "vadProbability")
        return Value(vadProbability());
    return std::nullopt;
}

void WLSpeechDenoiseNode::reset(double)
{
    m_floor = 0;
    m_gain = 1;
    m_vad.store(0, std::memory_order_relaxed);
}

void WLSpeechDenoiseNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (frames == 0 || channelCount == 0)
        return;
    double energy = 0;
    for (uint32_t c = 0; c < channelCount; ++c)
        for (uint32_t i = 0; i < frames; ++i)
            energy += double(channels[c][i]) * channels[c][i];
    const double meanSquare = energy / (double(frames) * channelCount) + 1e-12;
    // Falls to a quiet block at once, rises by 0.5 dB a block otherwise.
    m_floor = m_floor <= 0 ? meanSquare : std::min(meanSquare, m_floor * 1.122);
    // A block 6 dB above the old floor meets one already raised by 0.5 dB: 5.5 / 12 gives about
    // 0.46, and a target gain of about 0.51.
    const double aboveDB = 10 * std::log10(meanSquare / m_floor);
    const float vad = static_cast<float>(std::clamp(aboveDB / 12, 0.0, 1.0));
    m_vad.store(vad, std::memory_order_relaxed);
    const float target = kFloorGain + (1 - kFloorGain) * vad;
    const float step = (target - m_gain) / float(frames);
    for (uint32_t i = 0; i < frames; ++i) {
        m_gain += step;
        for (uint32_t c = 0; c < channelCount; ++c)
            channels[c][i] *= m_gain;
    }
    // Drops the rounding error left by adding the steps.
    m_gain = target;
}

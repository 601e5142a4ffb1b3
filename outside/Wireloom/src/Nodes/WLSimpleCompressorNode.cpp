/*
 * Follows the square of the loudest channel sample by sample and applies one shared gain to all
 * channels, so their balance is kept. The three settings are atomics, stored by applyField() once
 * checkField() has accepted them and read at the start of render(), so a change takes effect with
 * the next block. m_meanSquare carries over between blocks until reset().
 */
#include "WLSimpleCompressorNode.h"

#include <algorithm>
#include <cmath>

WLNode::Value WLSimpleCompressorNode::fieldValue(const std::string& key) const
{
    if (key == "push")
        return Value(push());
    if (key == "speed")
        return Value(speed());
    return Value(makeup());
}

bool WLSimpleCompressorNode::checkField(const std::string& key, const Value& value) const
{
    return key == "makeup" ? isNumberIn(value, 0, kMaxMakeup) : isNumberIn(value, 0, 1);
}

void WLSimpleCompressorNode::applyField(const std::string& key, const Value& value)
{
    const float number = *value.floatValue();
    (key == "push" ? m_push : key == "speed" ? m_speed : m_makeup).store(number, std::memory_order_relaxed);
}

void WLSimpleCompressorNode::reset(double)
{
    m_meanSquare = 0;
}

void WLSimpleCompressorNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const double rate = sampleRate();
    const double ratio = ratioForPush(push());
    const double attack = 0.050 - 0.045 * speed();
    const double release = 0.400 - 0.300 * speed();
    // The share of the remaining distance covered per sample: 50 ms at 48000 Hz is 2400 samples,
    // after which about 63% of a step is reached.
    const double attackCoefficient = 1 - std::exp(-1 / (attack * rate));
    const double releaseCoefficient = 1 - std::exp(-1 / (release * rate));
    const double makeupGain = makeup();
    for (uint32_t i = 0; i < frames; ++i) {
        double loudest = 0;
        for (uint32_t c = 0; c < channelCount; ++c)
            loudest = std::max(loudest, double(channels[c][i]) * channels[c][i]);
        m_meanSquare += (loudest > m_meanSquare ? attackCoefficient : releaseCoefficient) * (loudest - m_meanSquare);
        double gain = makeupGain;
        if (ratio > 1) {
            // Twice the mean square is the square of a tone's peak.
            const double level = 10 * std::log10(2 * m_meanSquare + 1e-20);
            // With push 1 (ratio 10) a level of -4 dB lies 20 dB over the threshold and should end
            // 2 dB over it, at -22 dB, so the gain is -18 dB.
            if (level > kThresholdDB)
                gain *= std::pow(10.0, (kThresholdDB + (level - kThresholdDB) / ratio - level) / 20);
        }
        for (uint32_t c = 0; c < channelCount; ++c)
            channels[c][i] = static_cast<float>(channels[c][i] * gain);
    }
}

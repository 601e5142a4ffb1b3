/*
 * Filters each channel in place through a preamplifier and then up to ten peak sections in series.
 * Setters store the gains as atomics and afterwards raise m_generation; render() compares that
 * number with the one it last designed for and computes the coefficients anew only when they
 * differ. The preamplifier gain is read afresh for each block, so it needs no such signal.
 */
#include "WL10BandEqualizerNode.h"

#include <algorithm>
#include <cmath>

using platform::foundation::Array;

std::optional<float> WL10BandEqualizerNode::gainForBand(int band) const
{
    if (band < 0 || band >= kBandCount)
        return std::nullopt;
    return m_gains[static_cast<size_t>(band)].load(std::memory_order_relaxed);
}

bool WL10BandEqualizerNode::setGain(float dB, int band)
{
    if (band < 0 || band >= kBandCount || !std::isfinite(dB))
        return false;
    // Out-of-range gains are clamped here, whereas checkField() refuses them: setGain(20, 3)
    // stores 12 and returns true.
    dB = std::clamp(dB, -kMaxGain, kMaxGain);
    // Storing the gain a band already has causes neither a new design nor an announcement.
    if (m_gains[static_cast<size_t>(band)].exchange(dB, std::memory_order_relaxed) != dB) {
        m_generation.fetch_add(1, std::memory_order_release);
        announce("gains");
    }
    return true;
}

WLNode::Value WL10BandEqualizerNode::fieldValue(const std::string& key) const
{
    if (key == "preampGain")
        return Value(preampGain());
    Array gains;
    for (const auto& gain : m_gains)
        gains.append(Value(gain.load(std::memory_order_relaxed)));
    return gains;
}

bool WL10BandEqualizerNode::checkField(const std::string& key, const Value& value) const
{
    if (key == "preampGain")
        return isNumberIn(value, -kMaxGain, kMaxGain);
    const Array* gains = value.array();
    if (gains == nullptr || gains->size() != kBandCount)
        return false;
    return std::all_of(gains->begin(), gains->end(), [](const Value& gain) { return isNumberIn(gain, -kMaxGain, kMaxGain); });
}

void WL10BandEqualizerNode::applyField(const std::string& key, const Value& value)
{
    if (key == "preampGain") {
        m_preamp.store(*value.floatValue(), std::memory_order_relaxed);
        return;
    }
    for (size_t i = 0; i < kBandCount; ++i)
        m_gains[i].store(*value.array()->at(i)->floatValue(), std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
}

void WL10BandEqualizerNode::reset(double)
{
    for (auto& channels : m_state)
        channels.fill({});
    // m_generation starts at 1, so 0 here makes the next render() design its sections again.
    m_designedGeneration = 0;
}

void WL10BandEqualizerNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    // Read before the gains: a change that arrives during the design leaves a newer number behind,
    // and the next block designs again.
    const uint32_t generation = m_generation.load(std::memory_order_acquire);
    if (generation != m_designedGeneration) {
        for (size_t b = 0; b < kBandCount; ++b)
            m_coefficients[b] = WLBiquadDesign(static_cast<int>(WLBiquadShape::Peak), kCenterFrequencies[b],
                m_gains[b].load(std::memory_order_relaxed), kBandQ, sampleRate());
        m_designedGeneration = generation;
    }
    const float preamp = std::pow(10.0f, preampGain() / 20);
    for (uint32_t c = 0; c < channelCount; ++c) {
        float* samples = channels[c];
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] *= preamp;
        for (size_t b = 0; b < kBandCount; ++b) {
            // At 0 dB numerator and denominator are equal, so the section would only return its
            // input.
            if (m_coefficients[b][0] == 1 && m_coefficients[b][1] == m_coefficients[b][3] && m_coefficients[b][2] == m_coefficients[b][4])
                continue;  // a flat band
            for (uint32_t i = 0; i < frames; ++i)
                samples[i] = m_state[b][c].step(m_coefficients[b], samples[i]);
        }
    }
}

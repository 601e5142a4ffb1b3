/*
 * Runs a cutoff biquad over each channel in place, redesigning it only when the generation counter
 * has moved.
 */
#include "WLFilterNodes.h"

#include <numbers>

void WLCutoffFilterNode::applyField(const std::string&, const Value& value)
{
    m_cutoff.store(*value.floatValue(), std::memory_order_relaxed);
    // Bumped after the cutoff is stored: the release pairs with the acquire in render(), so a new
    // generation arrives with its cutoff.
    m_generation.fetch_add(1, std::memory_order_release);
}

void WLCutoffFilterNode::reset(double)
{
    m_state.fill({});
    // The counter starts at 1, so 0 forces a redesign at the new sample rate.
    m_designedGeneration = 0;
}

void WLCutoffFilterNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const uint32_t generation = m_generation.load(std::memory_order_acquire);
    if (generation != m_designedGeneration) {
        m_coefficients = WLBiquadDesign(static_cast<int>(m_shape), cutoffFrequency(), 0, std::numbers::sqrt2 / 2, sampleRate());
        m_designedGeneration = generation;
    }
    for (uint32_t c = 0; c < channelCount; ++c) {
        float* samples = channels[c];
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = m_state[c].step(m_coefficients, samples[i]);
    }
}

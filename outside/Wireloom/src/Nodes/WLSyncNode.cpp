/*
 * Delays each channel in place through its own ring of m_length samples, with one write index
 * shared by all the rings.
 */
#include "WLSyncNode.h"

#include <cmath>

void WLSyncNode::reset(double sampleRate)
{
    // At 48000 Hz this gives 48001 slots, so that the longest lag, 48000, still fits.
    m_length = static_cast<size_t>(std::ceil(sampleRate * kMaxDelayMilliseconds / 1000)) + 1;
    m_line.assign(m_length * kMaxChannels, 0.0f);
    m_write = 0;
}

void WLSyncNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    if (m_length == 0)
        return;
    const size_t lag = std::min(static_cast<size_t>(std::llround(delay() * sampleRate() / 1000)), m_length - 1);
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t read = (m_write + m_length - lag) % m_length;
        for (uint32_t c = 0; c < channelCount; ++c) {
            float* line = m_line.data() + c * m_length;
            // Written before the read, so a lag of 0 returns this same sample.
            line[m_write] = channels[c][i];
            channels[c][i] = line[read];
        }
        m_write = (m_write + 1) % m_length;
    }
}

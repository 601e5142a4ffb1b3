/*
 * Serves the node's settings by key and multiplies the samples by one total gain. Control reaches
 * the rendering only through atomics: render compares the target with the one it last headed for,
 * and carries an unfinished glide over to its next call.
 */
#include "WLVolumeNode.h"

#include <cmath>

WLNode::Value WLVolumeNode::fieldValue(const std::string& key) const
{
    if (key == "gain")
        return Value(gain());
    if (key == "overdrive")
        return Value(overdrive());
    if (key == "smoothingDuration")
        return Value(smoothingDuration());
    // Any key not named above is taken as muted, here and in the two methods below.
    return Value(muted());
}

bool WLVolumeNode::checkField(const std::string& key, const Value& value) const
{
    if (key == "gain")
        return isNumberIn(value, 0, kMaxGain);
    if (key == "overdrive")
        return isNumberIn(value, 1, kMaxOverdrive);
    if (key == "smoothingDuration")
        return isNumberIn(value, 0, kMaxSmoothing);
    return value.boolValue().has_value() && !value.isString();
}

void WLVolumeNode::applyField(const std::string& key, const Value& value)
{
    // The optionals are dereferenced unchecked, so the value must have passed checkField.
    if (key == "gain")
        m_gain.store(*value.floatValue(), std::memory_order_relaxed);
    else if (key == "overdrive")
        m_overdrive.store(*value.floatValue(), std::memory_order_relaxed);
    else if (key == "smoothingDuration")
        m_smoothing.store(*value.doubleValue(), std::memory_order_relaxed);
    else
        m_muted.store(*value.boolValue(), std::memory_order_relaxed);
}

void WLVolumeNode::reset(double)
{
    // Starting on the target keeps the first render from gliding.
    m_current = m_heading = target();
    m_step = 0;
}

void WLVolumeNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const float total = target();
    if (total != m_heading) {
        const double glideFrames = smoothingDuration() * sampleRate();
        m_heading = total;
        // From 1 to 0 over 0.1 s at 48000 Hz is 4800 frames, a step of about -0.0002. A change
        // during a glide starts from the gain reached so far.
        m_step = glideFrames >= 1 ? static_cast<float>((total - m_current) / glideFrames) : 0;
        if (m_step == 0)
            m_current = total;
    }
    if (m_current == m_heading) {
        for (uint32_t c = 0; c < channelCount; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                channels[c][i] *= m_current;
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        m_current += m_step;
        // Rounding can carry the sum past the target, so it is pinned there.
        if ((m_step > 0 && m_current >= m_heading) || (m_step < 0 && m_current <= m_heading))
            m_current = m_heading, m_step = 0;
        for (uint32_t c = 0; c < channelCount; ++c)
            channels[c][i] *= m_current;
    }
}

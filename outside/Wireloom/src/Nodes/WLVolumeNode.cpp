#include "WLVolumeNode.h"

WLNode::Value WLVolumeNode::fieldValue(const std::string& key) const
{
    if (key == "gain")
        return Value(gain());
    if (key == "overdrive")
        return Value(overdrive());
    return Value(muted());
}

bool WLVolumeNode::checkField(const std::string& key, const Value& value) const
{
    if (key == "gain")
        return isNumberIn(value, 0, 1);
    if (key == "overdrive")
        return isNumberIn(value, 1, kMaxOverdrive);
    return value.boolValue().has_value() && !value.isString();
}

void WLVolumeNode::applyField(const std::string& key, const Value& value)
{
    if (key == "gain")
        m_gain.store(*value.floatValue(), std::memory_order_relaxed);
    else if (key == "overdrive")
        m_overdrive.store(*value.floatValue(), std::memory_order_relaxed);
    else
        m_muted.store(*value.boolValue(), std::memory_order_relaxed);
}

void WLVolumeNode::render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    const float total = muted() ? 0.0f : gain() * overdrive();
    for (uint32_t c = 0; c < channelCount; ++c) {
        float* samples = channels[c];
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] *= total;
    }
}

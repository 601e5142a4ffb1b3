// CPGainEffectsNode2: Wireloom's volume kernel, then a ceiling at full scale.
#include "CPGainEffectsNode2.h"

#include <algorithm>

CPGainEffectsNode2::CPGainEffectsNode2() : CPWireloomNode(WLNode::createWithClassName("WLVolumeNode")) { }

WLVolumeNode& CPGainEffectsNode2::volume() const
{
    // The cast relies on the constructor, which asks for the kernel by the class name
    // WLVolumeNode.
    return static_cast<WLVolumeNode&>(*kernel());
}

float CPGainEffectsNode2::gain() const
{
    return volume().gain();
}

void CPGainEffectsNode2::setGain(float gain)
{
    volume().setGain(std::clamp(gain, 0.0f, WLVolumeNode::kMaxGain));
}

void CPGainEffectsNode2::renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept
{
    CPWireloomNode::renderFrames(channels, channelCount, frames);
    // Read once per cycle, so a switch made during a cycle takes effect in the next one.
    if (!peakLimiting())
        return;
    // Runs after the gain, on its result: a sample of 0.8 at gain 2 becomes 1.6 and is held at
    // 1.0, and -1.6 at -1.0.
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        for (uint32_t frame = 0; frame < frames; ++frame)
            channels[channel][frame] = std::clamp(channels[channel][frame], -1.0f, 1.0f);
}

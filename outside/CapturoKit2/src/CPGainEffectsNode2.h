// CPGainEffectsNode2: a gain stage with optional peak limiting.
#pragma once

#include "CPWireloomNode.h"
#include "WLVolumeNode.h"

// The gain is Wireloom's volume kernel, applied at once (no glide), up to
// WLVolumeNode::kMaxGain; with peak limiting on, every sample is then held
// within full scale, so a gain above unity cannot clip the stages after it.
// Setters: any thread.
class CPGainEffectsNode2 : public CPWireloomNode {
public:
    static std::shared_ptr<CPGainEffectsNode2> create() { return std::make_shared<CPGainEffectsNode2>(); }
    CPGainEffectsNode2();

    float gain() const;
    // Clamped to 0…WLVolumeNode::kMaxGain.
    void setGain(float gain);
    bool peakLimiting() const noexcept { return m_peakLimiting.load(std::memory_order_relaxed); }
    void setPeakLimiting(bool on) noexcept { m_peakLimiting.store(on, std::memory_order_relaxed); }

protected:
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept RT_SAFE override;

private:
    WLVolumeNode& volume() const;
    std::atomic<bool> m_peakLimiting{false};
};

// WLSpeechDenoiseNode: lowers what lies between the words, and says how likely a voice is now.
#pragma once

#include "WLNode.h"

// A voice-activity estimate from the block's level against a tracked noise
// floor (the floor follows quiet blocks quickly and loud ones slowly): 0 at
// the floor, 1 at 12 dB above it and more. The signal's gain follows the
// estimate between kFloorGain and 1, smoothed over the block, so noise alone
// is lowered by 20 dB and speech passes. The estimate is written on the
// real-time thread and read anywhere as "vadProbability"; it is state, not
// configuration.
class WLSpeechDenoiseNode : public WLFieldlessNode {
public:
    static constexpr float kFloorGain = 0.1f;

    std::string className() const override { return "WLSpeechDenoiseNode"; }

    float vadProbability() const { return m_vad.load(std::memory_order_relaxed); }

protected:
    std::vector<std::string> stateKeys() const override { return {"vadProbability"}; }
    std::optional<Value> stateValue(const std::string& key) const override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<float> m_vad{0};
    // Real-time side only.
    double m_floor = 0;
    float m_gain = 1;
};

// WLLowPassFilterNode and WLHiPassFilterNode: second-order Butterworth filters with a cutoff.
#pragma once

#include <array>

#include "WLBiquad.h"
#include "WLNode.h"

// The cutoff is 3 dB down. The section is redesigned on the real-time
// thread when the cutoff's generation moves, from the one atomic value, so a
// change never tears.
class WLCutoffFilterNode : public WLNode {
public:
    static constexpr double kMinCutoff = 10;
    static constexpr double kMaxCutoff = 24000;

    float cutoffFrequency() const { return m_cutoff.load(std::memory_order_relaxed); }
    void setCutoffFrequency(float hz) { (void)setValueForKey("cutoffFrequency", Value(hz)); }

protected:
    WLCutoffFilterNode(WLBiquadShape shape, float cutoff) : m_shape(shape), m_cutoff(cutoff) { }

    std::vector<std::string> fieldKeys() const override { return {"cutoffFrequency"}; }
    Value fieldValue(const std::string&) const override { return Value(cutoffFrequency()); }
    bool checkField(const std::string&, const Value& value) const override { return isNumberIn(value, kMinCutoff, kMaxCutoff); }
    void applyField(const std::string&, const Value& value) override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    const WLBiquadShape m_shape;
    std::atomic<float> m_cutoff;
    std::atomic<uint32_t> m_generation{1};
    uint32_t m_designedGeneration = 0;
    WLBiquadCoefficients m_coefficients{1, 0, 0, 0, 0};
    std::array<WLBiquadState, kMaxChannels> m_state{};
};

class WLLowPassFilterNode : public WLCutoffFilterNode {
public:
    WLLowPassFilterNode() : WLCutoffFilterNode(WLBiquadShape::LowPass, 20000) { }
    std::string className() const override { return "WLLowPassFilterNode"; }
};

class WLHiPassFilterNode : public WLCutoffFilterNode {
public:
    WLHiPassFilterNode() : WLCutoffFilterNode(WLBiquadShape::HighPass, 20) { }
    std::string className() const override { return "WLHiPassFilterNode"; }
};

// WL10BandEqualizerNode: ten peak bands an octave apart and a preamplifier.
#pragma once

#include <array>
#include <optional>

#include "WLBiquad.h"
#include "WLNode.h"

class WL10BandEqualizerNode : public WLNode {
public:
    static constexpr int kBandCount = 10;
    static constexpr float kMaxGain = 12;
    static constexpr std::array<double, kBandCount> kCenterFrequencies{31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // One octave wide.
    static constexpr double kBandQ = 1.4142135623730951;

    std::string className() const override { return "WL10BandEqualizerNode"; }

    // None for a band outside 0…9.
    std::optional<float> gainForBand(int band) const;
    // False, changing nothing, for a band outside 0…9 or a gain that is not a number.
    bool setGain(float dB, int band);
    float preampGain() const { return m_preamp.load(std::memory_order_relaxed); }
    void setPreampGain(float dB) { (void)setValueForKey("preampGain", Value(dB)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"gains", "preampGain"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::array<std::atomic<float>, kBandCount> m_gains{};
    std::atomic<float> m_preamp{0};
    std::atomic<uint32_t> m_generation{1};
    // Real-time side only.
    uint32_t m_designedGeneration = 0;
    std::array<WLBiquadCoefficients, kBandCount> m_coefficients{};
    std::array<std::array<WLBiquadState, kMaxChannels>, kBandCount> m_state{};
};

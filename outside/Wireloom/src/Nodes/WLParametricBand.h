// WLParametricBand: one band of the parametric equaliser, its stored form and its section's coefficients.
#pragma once

#include <functional>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

#include "WLBiquad.h"

// Lives on the main thread; the equaliser that holds the band hears each
// change and hands the values to its real-time path.
class WLParametricBand {
public:
    using Value = platform::foundation::Value;

    static constexpr int kMaxType = 7;
    static constexpr double kMinFrequency = 1;
    static constexpr double kMaxFrequency = 100000;
    static constexpr double kMinQ = 0.01;
    static constexpr double kMaxQ = 100;
    static constexpr double kMaxGain = 48;

    int type() const { return m_type; }
    void setType(int type);
    float frequency() const { return m_frequency; }
    void setFrequency(float hz);
    float gain() const { return m_gain; }
    void setGain(float dB);
    float Q() const { return m_q; }
    void setQ(float q);
    float slope() const { return m_slope; }
    void setSlope(float slope);

    // {"type", "frequency", "gain", "Q", "slope"}.
    Value plistRepresentation() const;
    // Applies the keys present, after checking every one of them; a value of
    // the wrong kind or out of range refuses the whole form.
    [[nodiscard]] platform::Result<void> updateFromPlistRepresentation(const Value& plist);
    static bool isAcceptablePlist(const Value& plist);

    // b0, b1, b2, a1, a2 with a0 = 1.
    WLBiquadCoefficients coefficientsForRate(double sampleRate) const;

    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

private:
    void changed();

    int m_type = 0;
    float m_frequency = 1000;
    float m_gain = 0;
    float m_q = 1;
    float m_slope = 12;
    std::function<void()> m_changeHandler;
};

// WLDerazUzodeNode: the boost, louder without clipping.
#pragma once

#include "WLNode.h"

// With the flag on the signal is doubled (+6 dB) and then passes a soft
// limiter that bends everything above kKnee towards 1, so the boosted peaks
// never exceed full scale. With the flag off the node leaves the signal as it is.
class WLDerazUzodeNode : public WLNode {
public:
    static constexpr float kBoost = 2;
    static constexpr float kKnee = 0.75f;

    std::string className() const override { return "WLDerazUzodeNode"; }

    bool magicOn() const { return m_magicOn.load(std::memory_order_relaxed); }
    void setMagicOn(bool on) { (void)setValueForKey("magicOn", Value(on)); }

    // The limiter's curve, for one sample already boosted.
    static float limit(float sample) noexcept;

protected:
    std::vector<std::string> fieldKeys() const override { return {"magicOn"}; }
    Value fieldValue(const std::string&) const override { return Value(magicOn()); }
    bool checkField(const std::string&, const Value& value) const override { return value.isBoolean() || value.isNumber(); }
    void applyField(const std::string&, const Value& value) override { m_magicOn.store(*value.boolValue(), std::memory_order_relaxed); }
    void reset(double) override { }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<bool> m_magicOn{false};
};

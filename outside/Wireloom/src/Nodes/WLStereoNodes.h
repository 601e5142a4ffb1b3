// WLBalanceNode and WLPanNode: where a stereo signal sits between the two sides.
#pragma once

#include "WLNode.h"

// Balance −1 (left only) … +1 (right only) lowers the far side: left gain
// min(1, 1 − b), right gain min(1, 1 + b). Further channels pass unchanged.
class WLBalanceNode : public WLNode {
public:
    std::string className() const override { return "WLBalanceNode"; }

    float balance() const { return m_balance.load(std::memory_order_relaxed); }
    void setBalance(float balance) { (void)setValueForKey("balance", Value(balance)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"balance"}; }
    Value fieldValue(const std::string&) const override { return Value(balance()); }
    bool checkField(const std::string&, const Value& value) const override { return isNumberIn(value, -1, 1); }
    void applyField(const std::string&, const Value& value) override { m_balance.store(*value.floatValue(), std::memory_order_relaxed); }
    void reset(double) override { }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<float> m_balance{0};
};

// Pan −1 … +1 moves the whole image: at +p the right side keeps its signal
// and takes the share p of the left, which the left gives up (and mirrored
// for −p), so a centred pan leaves the signal as it is and a full pan puts
// both sides on one.
class WLPanNode : public WLNode {
public:
    std::string className() const override { return "WLPanNode"; }

    float pan() const { return m_pan.load(std::memory_order_relaxed); }
    void setPan(float pan) { (void)setValueForKey("pan", Value(pan)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"pan"}; }
    Value fieldValue(const std::string&) const override { return Value(pan()); }
    bool checkField(const std::string&, const Value& value) const override { return isNumberIn(value, -1, 1); }
    void applyField(const std::string&, const Value& value) override { m_pan.store(*value.floatValue(), std::memory_order_relaxed); }
    void reset(double) override { }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<float> m_pan{0};
};

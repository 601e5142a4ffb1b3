// WLSyncNode: a delay that lines one output up with others.
#pragma once

#include <vector>

#include "WLNode.h"

// The delay is in milliseconds, 0…1000. The line is sized for the longest
// delay when the node is prepared, so a change of delay while it runs only
// moves the read point.
class WLSyncNode : public WLNode {
public:
    static constexpr double kMaxDelayMilliseconds = 1000;

    std::string className() const override { return "WLSyncNode"; }

    double delay() const { return m_delay.load(std::memory_order_relaxed); }
    void setDelay(double milliseconds) { (void)setValueForKey("delay", Value(milliseconds)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"delay"}; }
    Value fieldValue(const std::string&) const override { return Value(delay()); }
    bool checkField(const std::string&, const Value& value) const override { return isNumberIn(value, 0, kMaxDelayMilliseconds); }
    void applyField(const std::string&, const Value& value) override { m_delay.store(*value.doubleValue(), std::memory_order_relaxed); }
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<double> m_delay{0};
    // Real-time side only, sized by reset().
    std::vector<float> m_line;
    size_t m_length = 0;
    size_t m_write = 0;
};

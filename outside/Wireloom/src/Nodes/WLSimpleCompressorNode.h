// WLSimpleCompressorNode: a feed-forward compressor steered by three amounts (push, speed, makeup).
#pragma once

#include "WLNode.h"

// Push sets the ratio above a fixed threshold (push 0 leaves the signal as it
// is, push 1 is 10:1); speed shortens attack and release; makeup is a linear
// gain after the compression. The detector follows the mean square of the
// loudest channel, so a steady tone is held at one gain without ripple.
class WLSimpleCompressorNode : public WLNode {
public:
    static constexpr double kThresholdDB = -24;
    static constexpr double kMaxMakeup = 4;

    std::string className() const override { return "WLSimpleCompressorNode"; }

    float push() const { return m_push.load(std::memory_order_relaxed); }
    void setPush(float push) { (void)setValueForKey("push", Value(push)); }
    float speed() const { return m_speed.load(std::memory_order_relaxed); }
    void setSpeed(float speed) { (void)setValueForKey("speed", Value(speed)); }
    float makeup() const { return m_makeup.load(std::memory_order_relaxed); }
    void setMakeup(float makeup) { (void)setValueForKey("makeup", Value(makeup)); }

    static double ratioForPush(double push) { return 1 + 9 * push; }

protected:
    std::vector<std::string> fieldKeys() const override { return {"push", "speed", "makeup"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<float> m_push{0};
    std::atomic<float> m_speed{0};
    std::atomic<float> m_makeup{1};
    double m_meanSquare = 0;
};

// WLVolumeNode: gain with overdrive, mute and smoothing.
#pragma once

#include "WLNode.h"

// The total gain is gain × overdrive, or 0 while muted. A change of it glides
// there in a straight line over smoothingDuration seconds (0: at once), so
// moving a volume or muting makes no click. Graph control also uses the node
// for fixed gains (a mute gain of 0 or 1, a mix-down compensation), hence the
// gain range up to kMaxGain.
class WLVolumeNode : public WLNode {
public:
    static constexpr float kMaxOverdrive = 4;
    static constexpr float kMaxGain = 16;
    static constexpr double kMaxSmoothing = 10;

    std::string className() const override { return "WLVolumeNode"; }

    float gain() const { return m_gain.load(std::memory_order_relaxed); }
    void setGain(float gain) { (void)setValueForKey("gain", Value(gain)); }
    float overdrive() const { return m_overdrive.load(std::memory_order_relaxed); }
    void setOverdrive(float overdrive) { (void)setValueForKey("overdrive", Value(overdrive)); }
    bool muted() const { return m_muted.load(std::memory_order_relaxed); }
    void setMuted(bool muted) { (void)setValueForKey("muted", Value(muted)); }
    double smoothingDuration() const { return m_smoothing.load(std::memory_order_relaxed); }
    void setSmoothingDuration(double seconds) { (void)setValueForKey("smoothingDuration", Value(seconds)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"gain", "overdrive", "muted", "smoothingDuration"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    float target() const { return muted() ? 0.0f : gain() * overdrive(); }

    std::atomic<float> m_gain{1};
    std::atomic<float> m_overdrive{1};
    std::atomic<bool> m_muted{false};
    std::atomic<double> m_smoothing{0};
    // Real-time side only: where the glide stands and where it heads.
    float m_current = 1;
    float m_heading = 1;
    float m_step = 0;
};

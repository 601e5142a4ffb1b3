// WLVolumeNode: gain with overdrive and mute.
#pragma once

#include "WLNode.h"

class WLVolumeNode : public WLNode {
public:
    static constexpr float kMaxOverdrive = 4;

    std::string className() const override { return "WLVolumeNode"; }

    float gain() const { return m_gain.load(std::memory_order_relaxed); }
    void setGain(float gain) { (void)setValueForKey("gain", Value(gain)); }
    float overdrive() const { return m_overdrive.load(std::memory_order_relaxed); }
    void setOverdrive(float overdrive) { (void)setValueForKey("overdrive", Value(overdrive)); }
    bool muted() const { return m_muted.load(std::memory_order_relaxed); }
    void setMuted(bool muted) { (void)setValueForKey("muted", Value(muted)); }

protected:
    std::vector<std::string> fieldKeys() const override { return {"gain", "overdrive", "muted"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double) override { }
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    std::atomic<float> m_gain{1};
    std::atomic<float> m_overdrive{1};
    std::atomic<bool> m_muted{false};
};

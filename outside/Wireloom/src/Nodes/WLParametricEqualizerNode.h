// WLParametricEqualizerNode: up to ten parametric bands in series.
#pragma once

#include <array>
#include <memory>

#include "WLNode.h"
#include "WLParametricBand.h"

// The settings are held twice: the shared band objects serve the controlling side, and the atomic
// slots are what render() reads, so that it does not touch a list setBands() may be replacing.
class WLParametricEqualizerNode : public WLNode {
public:
    static constexpr size_t kMaxBands = 10;

    std::string className() const override { return "WLParametricEqualizerNode"; }

    const std::vector<std::shared_ptr<WLParametricBand>>& bands() const { return m_bands; }
    // Keeps the first ten; each band's later edits reach the processing too.
    void setBands(std::vector<std::shared_ptr<WLParametricBand>> bands);

protected:
    std::vector<std::string> fieldKeys() const override { return {"bands"}; }
    Value fieldValue(const std::string& key) const override;
    bool checkField(const std::string& key, const Value& value) const override;
    void applyField(const std::string& key, const Value& value) override;
    void reset(double sampleRate) override;
    void render(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override;

private:
    struct Slot {
        std::atomic<int> type{0};
        std::atomic<float> frequency{1000};
        std::atomic<float> gain{0};
        std::atomic<float> q{1};
    };
    void publish();

    std::vector<std::shared_ptr<WLParametricBand>> m_bands;
    std::array<Slot, kMaxBands> m_slots;
    std::atomic<uint32_t> m_bandCount{0};
    // Starts one above m_designedGeneration, so the first block goes through the design step even
    // if no bands were set.
    std::atomic<uint32_t> m_generation{1};
    // Real-time side only.
    uint32_t m_designedGeneration = 0;
    uint32_t m_designedCount = 0;
    std::array<WLBiquadCoefficients, kMaxBands> m_coefficients{};
    // Filter memory for each pair of band and channel. It survives an edit of the bands, so a new
    // gain does not restart the filter; reset() clears it.
    std::array<std::array<WLBiquadState, kMaxChannels>, kMaxBands> m_state{};
};

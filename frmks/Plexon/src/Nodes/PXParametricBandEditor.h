// PXParametricBandDragger, PXParametricNewBandDragger and PXParametricBandWheeler: direct manipulation of a
// parametric equaliser's bands in its editor's plot.
#pragma once

// Main thread. The plot's geometry: x = logarithmic frequency × 576,
// y = 145 − gain × (125 / 12), window y growing upwards. Each gesture
// changes its band live (modelChanged at every step) and ends in one commit,
// an abandoned drag included.

#include "QXGestures.h"

#include <memory>

class PXParametricBand;
class PXParametricEqualizerNode;

// The node a view's model stands for: the node itself, or the node behind a settings or popover model.
std::shared_ptr<PXParametricEqualizerNode> PXParametricEqualizerOfView(platform::appkit::View& view);

class PXParametricBandDragger : public QXDragger {
public:
    static constexpr float kPointsPerDecibel = 125.0f / 12.0f;
    static constexpr float kPointsPerLogFrequency = 576.0f;
    static constexpr float kZeroGainY = 145.0f;

    // The view's model when it is a band, else the selected band of the equaliser node it shows.
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    // Selects the band alone; a double click or the Option key turns it on or off.
    void dragStarted(const platform::appkit::Event& event, const std::shared_ptr<PXParametricBand>& band);
    void dragMoved(const platform::appkit::Event& event) override;
    void dragEnded(const platform::appkit::Event& event) override;
    bool dragCancelled() override;
    bool isDirectValueManipulation() const override { return true; }

    const std::shared_ptr<PXParametricBand>& bandModel() const { return m_band; }

private:
    void finish();

    std::shared_ptr<PXParametricBand> m_band;
    CGPoint m_mouseDown {};
    float m_initialGain = 0;
    float m_initialFrequency = 0;
};

// A double click or Option-click on empty plot space adds a band there and drags it.
class PXParametricNewBandDragger : public PXParametricBandDragger {
public:
    void dragStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
};

class PXParametricBandWheeler : public QXWheeler {
public:
    void wheelStarted(const platform::appkit::Event& event, platform::appkit::View& view) override;
    // A line of a mouse wheel widens or narrows by 0.02 of the Q range; a trackpad's points by a tenth of that.
    void wheelContinued(const platform::appkit::Event& event) override;
    void wheelEnded() override;
    bool isDirectValueManipulation() const override { return true; }

    const std::shared_ptr<PXParametricBand>& bandModel() const { return m_band; }

private:
    std::shared_ptr<PXParametricBand> m_band;
};

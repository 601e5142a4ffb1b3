// PXParametricEqualizerNode: the band list of the parametric equaliser, its stored form, parameters and curve.
#pragma once

#include "PXNode.h"
#include "PXParametricBand.h"
#include "PXParametricBandPathGenerator.h"
#include "WLParametricEqualizerNode.h"
#include "platform/AppKit/Event.h"

inline constexpr unsigned kMaxBands = 10;

class PXParametricEqualizerNode : public PXNode {
public:
    // Starts with one band.
    PXParametricEqualizerNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode);
    std::string className() const override { return "PXParametricEqualizerNode"; }

    std::shared_ptr<WLParametricEqualizerNode> paramEQ() const { return typedGraphNode<WLParametricEqualizerNode>(); }

    // By frequency, ascending.
    const std::vector<std::shared_ptr<PXParametricBand>>& bandModels() const { return m_bands; }
    std::vector<std::shared_ptr<PXParametricBand>> orderedBands();
    // Counting from 1 in frequency order; none for 0 or past the last.
    std::shared_ptr<PXParametricBand> bandForIndex(size_t n);
    const std::shared_ptr<PXParametricBand>& selectedBand() const { return m_selected; }
    void setSelectedBand(std::shared_ptr<PXParametricBand> band) { m_selected = std::move(band), modelChanged(); }

    // None at ten bands.
    std::shared_ptr<PXParametricBand> addBand();
    // A new band takes the place of the last one deleted.
    void deleteBand(std::shared_ptr<PXParametricBand> band);
    // The editor's buttons: deleting takes the selected band, adding adds one.
    void deleteSelectedBand()
    {
        if (m_selected)
            deleteBand(m_selected);
    }
    bool deleteBtnValue() const { return false; }
    void setAddBtnValue() { (void)addBand(); }
    std::optional<bool> addBtnValue() const { return m_bands.size() < kMaxBands ? std::optional<bool>(false) : std::nullopt; }
    std::string axDescription() const;
    // Digits select a band (0 the tenth), the arrows move the selected band's
    // frequency, and its gain or (with Option) its Q; each step is announced
    // to assistive technology. Not with Command or Control held.
    bool handleKeyDown(const platform::appkit::Event& event);
    std::optional<std::vector<float>> sparklineData() const;
    // The response curve of all bands, in plot points.
    std::optional<PXPlotPath> magnitudeShapeValue() const;

    Value archive() const override;
    [[nodiscard]] platform::Result<void> updateFromPlist(const Value& plist) override;
    std::vector<PXNodeParameter> parameters() const override;
    // Band models follow the preset's bands, so the next band edit keeps them.
    [[nodiscard]] platform::Result<void> updateFromPreset(const PXPreset& preset) override;

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;

private:
    void sortBands();
    // Band models made again from the graph node's bands.
    void adoptGraphBands();
    void handBandsToGraph();
    // The band a key path's first component names ("selectedBand", "band2") and the rest.
    std::pair<std::shared_ptr<PXParametricBand>, std::string> bandOfKeyPath(const std::string& keyPath) const;

    std::vector<std::shared_ptr<PXParametricBand>> m_bands;
    std::shared_ptr<PXParametricBand> m_selected;
};

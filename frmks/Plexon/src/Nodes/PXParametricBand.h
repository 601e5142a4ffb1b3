// PXParametricBand: one band of the parametric equaliser as the editor sees it, over the graph's band.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QXModelObject.h"
#include "WLParametricBand.h"

class PXParametricEqualizerNode;
class QXMenuItem;

// The editor's plot: 576 points wide, ±12 dB over 125 points each way from
// the 0 dB line, 20 points of margin at the top and the bottom.
inline constexpr float kPlotWidth = 576;
inline constexpr float kPlotHeight = 125;
inline constexpr float kPlotExtraHeight = 20;
inline constexpr float kMaxDB = 12;

// 20 Hz at 0 and 20 kHz at 1.
float logFreqFromValue(float logValue);
float valueFromLogFreq(float hertz);

class PXParametricBand : public QXModelObject {
public:
    using Value = platform::foundation::Value;

    // A new graph band at 250 Hz, enabled. The node owns the band's list
    // and outlives it there; the band keeps no hold on it.
    explicit PXParametricBand(PXParametricEqualizerNode* node);

    std::string className() const override { return "PXParametricBand"; }

    PXParametricEqualizerNode* node() const { return m_node; }
    const std::shared_ptr<WLParametricBand>& graphBand() const { return m_graphBand; }

    static float valueFromLogFrequency(float x);
    static float logFrequencyFromValue(float hertz);
    static float qFromLog(float x);
    static float logFromQ(float q);

    int bandType() const { return m_graphBand->type(); }
    void setBandType(int type);
    float frequency() const { return m_graphBand->frequency(); }
    void setFrequency(float hertz);
    float logFrequency() const { return logFrequencyFromValue(frequency()); }
    void setLogFrequency(float x) { setFrequency(valueFromLogFrequency(x)); }
    // 0 for a type that takes no gain.
    float gain() const;
    // Ignored for a type that takes no gain; otherwise within ±12 dB.
    void setGain(float dB);
    float Q() const { return m_graphBand->Q(); }
    void setQ(float q);
    float logQ() const { return logFromQ(Q()); }
    // Within 0…1, Q 0.4…15.
    void setLogQ(float x);
    float slope() const { return m_graphBand->slope(); }
    // Commits at once.
    void setSlope(float slope);
    bool isEnabled() const { return m_enabled; }
    void setIsEnabled(bool enabled);
    bool bandDisabled() const { return !m_enabled; }
    bool disallowsGainAdjustment() const { return !typeTakesGain(bandType()); }

    static bool typeTakesGain(int type) { return type == 0 || type == 6 || type == 7; }
    static std::string iconNameForType(int type);
    // The empty text for the types without one.
    static std::string descriptionWordForType(int type);

    // The band's button: on while the band is its equaliser's selected band;
    // turning it on selects this band alone, turning it off does nothing.
    bool bandBtnValue() const;
    void setBandBtnValue(bool on);
    // "on" while selected, then "disabled" while disabled; empty when neither.
    std::vector<std::string> bandBtnStyles() const;
    // The band's context menu: enable or disable, the five types, delete; each item acts on this band.
    std::vector<std::shared_ptr<QXMenuItem>> contextMenuItems();
    // −2 deletes the band, −1 toggles it, a band type becomes its type.
    void contextMenuAction(const QXMenuItem& item);
    std::string bandBtnTitle() const;
    std::string briefBandDescription() const;
    std::string bandDescription() const;

    // "graphSettings" (when a dictionary) to the graph band; "isEnabled" as a number, absent meaning enabled.
    void vlUpdateFromPlist(const Value& plist) override;
    Value vlSaveToPlist() const override;

private:
    PXParametricEqualizerNode* m_node;
    std::shared_ptr<WLParametricBand> m_graphBand;
    bool m_enabled = true;
};

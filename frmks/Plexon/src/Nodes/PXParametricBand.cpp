/*
 * Presents one graph band to the editor in the units its controls use, and sends edits the other
 * way. Frequency and Q are mapped to logarithmic positions from 0 to 1, while type, gain, Q, slope
 * and frequency themselves stay in the graph band; the enabled flag is held here. A setter returns
 * early when nothing changes, otherwise writes the value and calls modelChanged(). Apart from
 * setSlope(), the setters leave commitModel() to the caller, so a drag can change the band many
 * times and commit once. Selection belongs to the equaliser node, which the button methods ask.
 */
#include "PXParametricBand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "PXParametricEqualizerNode.h"
#include "QXFormatter.h"

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

constexpr float kLog2Of1000 = 9.965784f;
constexpr float kLog2Of20 = 4.321928f;
constexpr float kLog2Of37p5 = 5.228819f;
constexpr float kMinusLog2Of0p4 = 1.321928f;

std::string hertzText(float hertz)
{
    return QXHertzFormatter().stringForDouble(hertz);
}

} // namespace

// Turns a position into hertz. Equal steps are equal frequency ratios: 0 gives 20 Hz, 0.5 about
// 632 Hz and 1 gives 20 kHz. Positions outside 0 to 1 are not clamped.
float logFreqFromValue(float logValue)
{
    return std::exp2(logValue * kLog2Of1000 + kLog2Of20);
}

// The inverse of logFreqFromValue(), for positive hertz: 250 Hz gives (7.966 - 4.322) / 9.966,
// about 0.366.
float valueFromLogFreq(float hertz)
{
    return (std::log2(hertz) - kLog2Of20) / kLog2Of1000;
}

PXParametricBand::PXParametricBand(PXParametricEqualizerNode* node) : m_node(node), m_graphBand(std::make_shared<WLParametricBand>())
{
    m_graphBand->setFrequency(250);
}

// Takes a position and returns hertz; logFrequencyFromValue() goes the other way. The names read
// crosswise to the free functions they call, so check the direction before using either.
float PXParametricBand::valueFromLogFrequency(float x)
{
    return logFreqFromValue(x);
}

float PXParametricBand::logFrequencyFromValue(float hertz)
{
    return valueFromLogFreq(hertz);
}

// Position 0 gives Q 0.4, 0.5 gives about 2.45 and 1 gives 15, since 15 / 0.4 is 37.5.
float PXParametricBand::qFromLog(float x)
{
    return std::exp2(x * kLog2Of37p5 - kMinusLog2Of0p4);
}

float PXParametricBand::logFromQ(float q)
{
    return (std::log2(q) + kMinusLog2Of0p4) / kLog2Of37p5;
}

void PXParametricBand::setBandType(int type)
{
    if (type == bandType())
        return;
    m_graphBand->setType(type);
    modelChanged();
}

void PXParametricBand::setFrequency(float hertz)
{
    if (hertz == frequency())
        return;
    m_graphBand->setFrequency(hertz);
    modelChanged();
}

float PXParametricBand::gain() const
{
    // Types 1 and 2 report 0 whatever gain the graph band holds; that stored gain is not altered
    // here.
    return typeTakesGain(bandType()) ? m_graphBand->gain() : 0;
}

void PXParametricBand::setGain(float dB)
{
    // NaN has to be stopped here: std::clamp would let it through, and it never equals the stored
    // gain.
    if (!typeTakesGain(bandType()) || std::isnan(dB))
        return;
    // Clamping comes before the comparison, so a request for 15 dB on a band already at 12 dB
    // notifies nobody.
    dB = std::clamp(dB, -kMaxDB, kMaxDB);
    if (dB == m_graphBand->gain())
        return;
    m_graphBand->setGain(dB);
    modelChanged();
}

void PXParametricBand::setQ(float q)
{
    if (q == Q())
        return;
    m_graphBand->setQ(q);
    modelChanged();
}

void PXParametricBand::setLogQ(float x)
{
    setQ(qFromLog(std::clamp(x, 0.0f, 1.0f)));
}

void PXParametricBand::setSlope(float slope)
{
    if (slope == this->slope())
        return;
    m_graphBand->setSlope(slope);
    modelChanged();
    commitModel();
}

void PXParametricBand::setIsEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    modelChanged();
}

std::string PXParametricBand::iconNameForType(int type)
{
    switch (type) {
    case 0: return "peq-pk";
    case 1: return "peq-hp";
    case 2: return "peq-lp";
    case 6: return "peq-ls";
    case 7: return "peq-hs";
    default: return "library.effect.generic";
    }
}

std::string PXParametricBand::descriptionWordForType(int type)
{
    switch (type) {
    case 0: return "peak filter";
    case 1: return "high pass filter";
    case 2: return "low pass filter";
    case 6: return "low shelf filter";
    case 7: return "high shelf filter";
    default: return {};
    }
}

// The title is markup of two lines, the type's icon above the frequency.
std::string PXParametricBand::bandBtnTitle() const
{
    return "<icon16.content1." + iconNameForType(bandType()) + "/>\n<size9.content1>" + hertzText(frequency());
}

std::string PXParametricBand::briefBandDescription() const
{
    const std::string word = descriptionWordForType(bandType());
    return word.empty() ? std::string() : hertzText(frequency()) + " " + word;
}

bool PXParametricBand::bandBtnValue() const
{
    return m_node && m_node->selectedBand().get() == this;
}

void PXParametricBand::setBandBtnValue(bool on)
{
    // Switching off is ignored because a selection moves by selecting another band.
    if (!on || !m_node || bandBtnValue())
        return;
    // The node's own hold on this band, so the selection never outlives the band's place in the list.
    for (const auto& band : m_node->bandModels()) {
        if (band.get() == this) {
            m_node->setSelectedBand(band);
            return;
        }
    }
}

std::vector<std::string> PXParametricBand::bandBtnStyles() const
{
    std::vector<std::string> styles;
    if (bandBtnValue())
        styles.emplace_back("on");
    if (bandDisabled())
        styles.emplace_back("disabled");
    return styles;
}

std::string PXParametricBand::bandDescription() const
{
    char numbers[96];
    // The space in "% .1f" reserves a place for the sign, so 3.5 and -3.5 take the same width.
    std::snprintf(numbers, sizeof numbers, ", gain % .1fdB, Q % .1f", double(gain()), double(Q()));
    return (bandDisabled() ? "Disabled, " : "") + briefBandDescription() + numbers;
}

void PXParametricBand::vlUpdateFromPlist(const Value& plist)
{
    if (const Value* settings = plist.find("graphSettings"); settings && settings->isDictionary())
        // A refused form leaves the graph band as it was.
        (void)m_graphBand->updateFromPlistRepresentation(*settings);
    const Value* enabled = plist.find("isEnabled");
    // Disabled needs a number or boolean whose integer value is 0. Another kind of value, or a
    // number without an integer value, leaves the band enabled.
    m_enabled = !(enabled && (enabled->isNumber() || enabled->isBoolean())) || enabled->integerValue().value_or(1) != 0;
    modelChanged();
}

Value PXParametricBand::vlSaveToPlist() const
{
    return Dictionary{{"graphSettings", m_graphBand->plistRepresentation()}, {"isEnabled", m_enabled}};
}

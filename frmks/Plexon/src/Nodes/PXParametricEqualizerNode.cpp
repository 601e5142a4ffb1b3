/*
 * Keeps a list of band models in step with the band list of the graph node, which gets its bands
 * from handBandsToGraph. Changes to the list's membership follow one order: alter m_bands, hand
 * the list to the graph, then call modelChanged, so that observers find both sides agreeing.
 * Values travel the other way in adoptGraphBands, which rebuilds the models from what the graph
 * holds after a preset or a plain graph plist. Key paths such as "band2.gain" and the exported
 * parameters share one numbering, counted from 1 by ascending frequency.
 */
#include "PXParametricEqualizerNode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "AXAnnounce.h"
#include "PXParametricBandPathGenerator.h"
#include "QXFormatter.h"
#include "QXInfo.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

// An unknown key gives no value. The slope and band type can be read here, but setBandValue
// refuses both keys.
std::optional<Value> bandValue(const PXParametricBand& band, const std::string& key)
{
    if (key == "frequency")
        return Value(band.frequency());
    if (key == "logFrequency")
        return Value(band.logFrequency());
    if (key == "gain")
        return Value(band.gain());
    if (key == "Q")
        return Value(band.Q());
    if (key == "logQ")
        return Value(band.logQ());
    if (key == "slope")
        return Value(band.slope());
    if (key == "bandType")
        return Value(band.bandType());
    if (key == "isEnabled")
        return Value(band.isEnabled());
    return std::nullopt;
}

// Returns false, with the band untouched, for an unknown key or a value that is no finite number.
bool setBandValue(PXParametricBand& band, const std::string& key, const Value& value)
{
    auto number = value.isNumber() || value.isBoolean() ? value.floatValue() : std::nullopt;
    // NaN has to stop here: std::clamp would hand it through, and a NaN frequency would break the
    // ordering that byFrequency sorts by.
    if (!number || !std::isfinite(*number))
        return false;
    // Frequency, its logarithm and Q are clamped here, so a logFrequency of 5 is stored as 2. Gain
    // and logQ go to the band's setters as they come.
    if (key == "frequency")
        band.setFrequency(std::clamp(*number, float(WLParametricBand::kMinFrequency), float(WLParametricBand::kMaxFrequency)));
    else if (key == "logFrequency")
        band.setLogFrequency(std::clamp(*number, -1.0f, 2.0f));
    else if (key == "gain")
        band.setGain(*number);
    else if (key == "Q")
        band.setQ(std::clamp(*number, float(WLParametricBand::kMinQ), float(WLParametricBand::kMaxQ)));
    else if (key == "logQ")
        band.setLogQ(*number);
    else if (key == "isEnabled")
        band.setIsEnabled(*number != 0);
    else
        return false;
    return true;
}

// Bands in frequency order, as the editor and the parameters count them.
std::vector<std::shared_ptr<PXParametricBand>> byFrequency(std::vector<std::shared_ptr<PXParametricBand>> bands)
{
    // Stable, so bands of equal frequency keep their relative order and their numbers do not swap
    // from one sort to the next.
    std::stable_sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a->frequency() < b->frequency(); });
    return bands;
}

} // namespace

PXParametricEqualizerNode::PXParametricEqualizerNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode)
    : PXNode(std::move(descriptor), std::move(graphNode))
{
    // Added directly instead of through addBand, so the first band is not selected and no
    // modelChanged is sent during construction.
    m_bands.push_back(std::make_shared<PXParametricBand>(this));
    sortBands();
    handBandsToGraph();
}

void PXParametricEqualizerNode::sortBands()
{
    m_bands = byFrequency(std::move(m_bands));
}

// Replaces the graph's whole list with the graph bands of the present models, in m_bands order.
// Each method that adds, drops or rebuilds models must end up here, or the graph goes on with the
// previous set.
void PXParametricEqualizerNode::handBandsToGraph()
{
    std::vector<std::shared_ptr<WLParametricBand>> graphBands;
    for (const auto& band : m_bands)
        graphBands.push_back(band->graphBand());
    paramEQ()->setBands(std::move(graphBands));
}

// Sorts before answering because frequencies can change without a sort, as they do in
// handleKeyDown.
std::vector<std::shared_ptr<PXParametricBand>> PXParametricEqualizerNode::orderedBands()
{
    sortBands();
    return m_bands;
}

std::shared_ptr<PXParametricBand> PXParametricEqualizerNode::bandForIndex(size_t n)
{
    sortBands();
    // The zero test must come first, since n - 1 would wrap round to a huge index.
    return n == 0 || n > m_bands.size() ? nullptr : m_bands[n - 1];
}

std::shared_ptr<PXParametricBand> PXParametricEqualizerNode::addBand()
{
    if (m_bands.size() >= kMaxBands)
        return nullptr;
    auto band = std::make_shared<PXParametricBand>(this);
    // The starting point moves by 0.05 for each band already present, counted before the new one
    // goes in: with four bands the offset is 0.2. Bands added in a row therefore do not all start
    // on the same spot.
    band->setFrequency(logFreqFromValue(valueFromLogFreq(250) + float(m_bands.size()) * 0.05f));
    m_bands.push_back(band);
    // Selected before modelChanged, so one notification covers both the new band and the new
    // selection.
    m_selected = band;
    handBandsToGraph();
    modelChanged();
    // After the change, so the editor has made the views that show the new band.
    band->scrollToVisible();
    return band;
}

void PXParametricEqualizerNode::deleteBand(std::shared_ptr<PXParametricBand> band)
{
    // Taken by value: a caller may hand in an element of the list this erases from.
    std::erase(m_bands, band);
    // A deleted band must not stay selected, or key presses and "selectedBand" paths would go on
    // editing a model outside the list.
    if (m_selected == band)
        m_selected = nullptr;
    handBandsToGraph();
    modelChanged();
    // Removing the last band sends two notifications: the one above with an empty list, then
    // addBand's with the replacement, which is also selected.
    if (m_bands.empty())
        (void)addBand();
}

// Returns true when the key was used, even if there was no band to act on: a digit past the last
// band, or an arrow without a selection, still makes an announcement and goes no further.
bool PXParametricEqualizerNode::handleKeyDown(const platform::appkit::Event& event)
{
    using namespace platform::appkit;
    if (event.modifierFlags & (kEventModifierFlagCommand | kEventModifierFlagControl))
        return false;
    const std::string& typed = event.characters;
    if (typed.size() == 1 && typed[0] >= '0' && typed[0] <= '9') {
        // '0' stands for the tenth band, so it selects something only when the list is full. With
        // three bands, '4' falls through to the announcement of how many there are.
        const size_t number = typed[0] == '0' ? 10 : size_t(typed[0] - '0');
        if (number <= m_bands.size()) {
            setSelectedBand(m_bands[number - 1]);
            m_selected->scrollToVisible();
            AXAnnounce("Selected band, " + m_selected->bandDescription());
        } else {
            AXAnnounce(axDescription());
        }
        return true;
    }
    char text[64];
    switch (event.keyCode) {
    case 123:
    case 124: {
        // 123 lowers and 124 raises the logarithmic frequency by 0.0125, so 80 presses make one
        // whole unit.
        if (m_selected)
            m_selected->setLogFrequency(m_selected->logFrequency() + (event.keyCode == 123 ? -0.0125f : 0.0125f));
        AXAnnounce(QXHertzFormatter().stringForDouble(m_selected ? m_selected->frequency() : 0));
        return true;
    }
    case 125:
    case 126: {
        const float step = event.keyCode == 125 ? -1.0f : 1.0f;
        // The same two keys change Q in logarithmic steps of 0.025 with Option held, and gain in
        // steps of 0.375 without it.
        if (event.modifierFlags & kEventModifierFlagOption) {
            if (m_selected)
                m_selected->setLogQ(m_selected->logQ() + step * 0.025f);
            std::snprintf(text, sizeof text, "% .1f Q factor", m_selected ? double(m_selected->Q()) : 0.0);
        } else {
            if (m_selected)
                m_selected->setGain(m_selected->gain() + step * 0.375f);
            // The value is read back after the change, so the announcement tells what the band
            // kept. The space flag puts a blank where a minus would stand: 0.375 reads " 0.4dB"
            // and -0.375 reads "-0.4dB".
            std::snprintf(text, sizeof text, "% .1fdB", m_selected ? double(m_selected->gain()) : 0.0);
        }
        AXAnnounce(text);
        return true;
    }
    default:
        return false;
    }
}

std::string PXParametricEqualizerNode::axDescription() const
{
    return "Equalizer has " + std::to_string(m_bands.size()) + (m_bands.size() == 1 ? " band" : " bands");
}

std::optional<std::vector<float>> PXParametricEqualizerNode::sparklineData() const
{
    return PXParametricBandPathGenerator().magnitudesFromBands(m_bands);
}

std::optional<PXPlotPath> PXParametricEqualizerNode::magnitudeShapeValue() const
{
    PXParametricBandPathGenerator generator;
    auto magnitudes = generator.magnitudesFromBands(m_bands);
    // Without magnitudes there is no path. The generator that computed the magnitudes also turns
    // them into the path.
    return magnitudes ? generator.pathForMagnitudes(*magnitudes) : std::nullopt;
}

Value PXParametricEqualizerNode::archive() const
{
    // Relies on the base archive being a dictionary. The bands are added to it in list order, and
    // updateFromPlist reads them back that way when the plist also holds "descriptorUID".
    Dictionary plist = *PXNode::archive().dictionary();
    Array bands;
    for (const auto& band : m_bands)
        bands.append(band->vlSaveToPlist());
    plist.set("bands", std::move(bands));
    return plist;
}

platform::Result<void> PXParametricEqualizerNode::updateFromPlist(const Value& plist)
{
    // The base goes first because adoptGraphBands reads the bands from the graph node, which must
    // already have taken the new values.
    if (auto restored = PXNode::updateFromPlist(plist); !restored)
        return restored;
    // The presence of "descriptorUID" tells the two stored forms apart. A plist without it and
    // without "bands" leaves the band models and the selection as they are.
    if (!plist.find("descriptorUID")) {
        // Graph-node values alone: their bands are the graph's own form.
        if (plist.find("bands"))
            adoptGraphBands();
        return {};
    }
    m_bands.clear();
    // The selection pointed at one of the models just dropped, so it goes with them.
    m_selected = nullptr;
    if (const Value* bands = plist.find("bands"); bands && bands->array())
        for (const auto& element : *bands->array()) {
            // A stored list longer than the equaliser holds keeps its first ten.
            if (m_bands.size() >= kMaxBands)
                break;
            auto band = std::make_shared<PXParametricBand>(this);
            band->vlUpdateFromPlist(element);
            m_bands.push_back(std::move(band));
        }
    handBandsToGraph();
    modelChanged();
    return {};
}

platform::Result<void> PXParametricEqualizerNode::updateFromPreset(const PXPreset& preset)
{
    if (auto applied = PXNode::updateFromPreset(preset); !applied)
        return applied;
    // A preset that carries no bands leaves the models alone. One that does has changed the graph
    // behind them, and the next handBandsToGraph would overwrite its bands with the old models.
    if (preset.values().find("bands"))
        adoptGraphBands();
    return {};
}

void PXParametricEqualizerNode::adoptGraphBands()
{
    m_bands.clear();
    m_selected = nullptr;
    for (const auto& graphBand : paramEQ()->bands()) {
        auto band = std::make_shared<PXParametricBand>(this);
        // Settings are copied through a plist, so the new model is not given the graph's own band
        // object. That is why the list is handed back below: otherwise edits to the models would
        // miss the bands in the graph.
        band->vlUpdateFromPlist(Dictionary{{"graphSettings", graphBand->plistRepresentation()}});
        m_bands.push_back(std::move(band));
    }
    sortBands();
    // addBand hands its list to the graph itself and selects the new band; in the other case
    // nothing is selected afterwards.
    if (m_bands.empty())
        (void)addBand();
    else
        handBandsToGraph();
    modelChanged();
}

std::vector<PXNodeParameter> PXParametricEqualizerNode::parameters() const
{
    auto parameters = PXNodeParameter::defaultParameters(*this);
    const auto bandParameters = PXNodeParameter::parametersForNode(*this, QXInfo::infoForKey("BandSettingsGroup"));
    // Sorts a copy, as this method is const. bandOfKeyPath counts the same way, so the number
    // written into a key path finds the same band again.
    const auto ordered = byFrequency(m_bands);
    for (size_t i = 1; i <= ordered.size(); ++i)
        for (const auto& p : bandParameters) {
            // Turns a parameter of the selected band into one of band i. For band 2, the
            // identifier "gain" becomes "band2Gain", and the key path "selectedBand.gain" or
            // "node.selectedBand.gain" becomes "band2.gain". A path with neither prefix stays as
            // it is, and so reads the same value for each band.
            std::string identifier = p.identifier();
            if (!identifier.empty())
                identifier[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(identifier[0])));
            std::string keyPath = p.keyPath();
            for (std::string_view prefix : {"selectedBand.", "node.selectedBand."})
                if (keyPath.starts_with(prefix)) {
                    keyPath = "band" + std::to_string(i) + "." + keyPath.substr(prefix.size());
                    break;
                }
            const auto stored = valueAtKeyPath(keyPath);
            // The stored value is multiplied by the scale, so 0.5 at a scale of 100 is given as
            // 50. A missing or non-numeric value counts as 0.
            const double value = (stored ? stored->doubleValue().value_or(0) : 0) * p.scale();
            parameters.emplace_back("band" + std::to_string(i) + identifier, "Band " + std::to_string(i) + " " + p.name(), value,
                p.minValue(), p.maxValue(), p.unit(), keyPath, p.scale());
        }
    return parameters;
}

std::pair<std::shared_ptr<PXParametricBand>, std::string> PXParametricEqualizerNode::bandOfKeyPath(const std::string& keyPath) const
{
    const size_t dot = keyPath.find('.');
    if (dot == std::string::npos)
        return {nullptr, {}};
    const std::string head = keyPath.substr(0, dot);
    const std::string rest = keyPath.substr(dot + 1);
    // With no selection the band is null, and callers treat that like a path that names no band.
    if (head == "selectedBand")
        return {m_selected, rest};
    // Between one and three digits may follow "band", which keeps std::stoul from throwing on text
    // or on a number too large. "band2.gain" gives the second band by frequency and "gain";
    // "band12.gain" parses but exceeds the list, so it gives none.
    if (head.size() > 4 && head.starts_with("band") && std::all_of(head.begin() + 4, head.end(), ::isdigit) && head.size() < 8) {
        const size_t n = std::stoul(head.substr(4));
        const auto ordered = byFrequency(m_bands);
        if (n >= 1 && n <= ordered.size())
            return {ordered[n - 1], rest};
    }
    return {nullptr, {}};
}

std::optional<Value> PXParametricEqualizerNode::ownValueForKeyPath(const std::string& keyPath) const
{
    if (keyPath == "addBtnValue")
        return addBtnValue() ? std::optional<Value>(Value(*addBtnValue())) : std::nullopt;
    if (keyPath == "axDescription")
        return Value(axDescription());
    // Once a band is found its answer is final: an unknown key gives no value, and the base class
    // is not asked.
    if (auto [band, rest] = bandOfKeyPath(keyPath); band)
        return bandValue(*band, rest);
    return PXNode::ownValueForKeyPath(keyPath);
}

bool PXParametricEqualizerNode::setOwnValueForKeyPath(const Value& value, const std::string& keyPath)
{
    if (auto [band, rest] = bandOfKeyPath(keyPath); band) {
        if (!setBandValue(*band, rest, value))
            return false;
        // The write may have moved the band, and numbers follow frequency. With bands at 100 and
        // 1000, setting "band1.frequency" to 2000 makes that band number 2, so the next "band1"
        // path reaches the other one.
        sortBands();
        return true;
    }
    return PXNode::setOwnValueForKeyPath(value, keyPath);
}

// The processor's settings and presets: what the client applies, what the unit reports after a change in the
// host, the preset name that travels with both, and the second-long memory of reports that keeps the two sides
// from echoing each other.
#include "FarunitHostProcessor.h"

#include "FarunitHostSettingsNormalizer.h"
#include "VLAUDescriptor.h"

#include "platform/Dispatch/Clock.h"

using platform::dispatch::MonotonicClock;
using platform::foundation::Dictionary;
using platform::foundation::Value;

using namespace std::chrono_literals;

namespace {

// The name is added by the processor and is not part of the sound settings, so comparisons leave
// it out.
Dictionary withoutName(const Dictionary& settings)
{
    Dictionary out = settings;
    out.remove(Value("name"));
    return out;
}

// Any value that is not a dictionary counts as an empty one.
Dictionary dictionaryOf(const Value& value)
{
    const Dictionary* dictionary = value.dictionary();
    return dictionary ? *dictionary : Dictionary();
}

std::string nameOf(const Dictionary& settings)
{
    const Value* name = settings.find("name");
    const std::string* text = name ? name->string() : nullptr;
    return text ? *text : std::string();
}

} // namespace

Dictionary FarunitHostProcessor::normalizedSettings(const Dictionary& settings) const
{
    return farunit::host::normalizedSettings(m_registration->descriptor()->uid(), settings);
}

// Empty only when the instance has no settings to give; a value of another type comes back as an
// empty dictionary.
std::optional<Dictionary> FarunitHostProcessor::currentSettings()
{
    auto settings = m_instance->audioUnitSettings();
    return settings ? std::optional<Dictionary>(dictionaryOf(*settings)) : std::nullopt;
}

void FarunitHostProcessor::recordNotifiedSettings(const Dictionary& settings)
{
    const auto now = MonotonicClock::now();
    // Pruning on each report as well as on each query keeps the list down to about a second's
    // worth of entries.
    std::erase_if(m_recentlyNotifiedSettings, [&](const NotifiedSettings& entry) { return now - entry.time > 1s; });
    m_recentlyNotifiedSettings.push_back({withoutName(settings), now});
}

// Matches on content without the name. A report made at 10.0 s is still found at 10.8 s, but at
// 11.2 s it has been erased and the same settings count as new.
bool FarunitHostProcessor::wasRecentlyNotified(const Dictionary& settings)
{
    const auto now = MonotonicClock::now();
    std::erase_if(m_recentlyNotifiedSettings, [&](const NotifiedSettings& entry) { return now - entry.time > 1s; });
    const Dictionary bare = withoutName(settings);
    return std::any_of(m_recentlyNotifiedSettings.begin(), m_recentlyNotifiedSettings.end(),
        [&](const NotifiedSettings& entry) { return entry.settings == bare; });
}

void FarunitHostProcessor::notifyClientOfSettingsChange()
{
    Dictionary current = normalizedSettings(currentSettings().value_or(Dictionary()));
    // Only a difference from the last applied settings, seen while the interface is visible, turns
    // the name to "Manual"; otherwise the preset name stays.
    if (m_isVisibleUI && !(withoutName(m_lastAppliedSettings) == withoutName(current)))
        m_presetName = "Manual";
    m_lastAppliedSettings = current;
    // Recorded before any proxy is called, so that an echo always finds its entry.
    recordNotifiedSettings(current);
    current.set(Value("name"), Value(m_presetName));
    for (const auto& proxy : clientProxies())
        proxy.call("settingsDidChangeWithPlist:", {Value(current)});
}

void FarunitHostProcessor::setSettings(const Value& incomingValue)
{
    const Dictionary incoming = dictionaryOf(incomingValue);
    const Dictionary settings = normalizedSettings(incoming);
    // Settings with a preset number skip both checks below and are always applied.
    if (!settings.contains("presetNumber")) {
        const Dictionary current = normalizedSettings(currentSettings().value_or(Dictionary()));
        // The unit already has these settings, so only the name is taken over and the unit is left
        // alone.
        if (withoutName(current) == withoutName(settings)) {
            m_presetName = nameOf(incoming);
            return;
        }
        if (wasRecentlyNotified(settings)) {
            // The client echoes an earlier report while the unit has moved on: report where it is now instead.
            notify(false);
            return;
        }
    }
    m_presetName = nameOf(incoming);
    m_instance->setAudioUnitSettings(Value(settings));
    // Read back from the unit instead of keeping what was sent: a unit may adjust values, and the
    // next report is compared with what the unit itself gives.
    m_lastAppliedSettings = normalizedSettings(currentSettings().value_or(Dictionary()));
}

std::optional<Dictionary> FarunitHostProcessor::setPreset(const platform::audiotoolbox::AUAudioUnitPreset& preset)
{
    m_instance->selectPreset(preset);
    auto settings = m_instance->audioUnitSettings();
    if (!settings || !settings->dictionary())
        return std::nullopt;
    Dictionary out;
    for (const auto& entry : *settings->dictionary()) {
        if (!entry.key.isString())
            return std::nullopt;
        out.set(entry.key, entry.value);
    }
    // The name is taken over only after the unit's settings could be read in full.
    m_presetName = preset.name;
    out.set(Value("name"), Value(m_presetName));
    return normalizedSettings(out);
}

std::optional<platform::audiotoolbox::AUAudioUnitPreset> FarunitHostProcessor::getPreset()
{
    return m_instance->selectedPreset();
}

// The preset subclasses' comparisons, applies, readings and the equaliser's conversion and curve.
#include "TNPresetSubclasses.h"

#include <algorithm>

#include "ApproximatelyEquatable.h"
#include "StorableModelError.h"
#include "WLAudioUnitNodeKeys.h"

using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Null stands for "no unit state": the comparisons then answer false, and
// TNAUPreset::applySettings skips writing the name.
const Dictionary* unitState(const Dictionary& settings)
{
    return textKeyedDictionary(settings.find(WLAudioUnitNodeSettingsKey));
}

const std::string* textEntry(const Dictionary& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

// A real number, not a Boolean: the settings' numbers.
std::optional<double> numberOf(const Value* value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

// NaN needs its own test because std::clamp would hand it back unchanged. Infinities do clamp, to
// -1 or 1.
double clampedGain(const Value* value)
{
    std::optional<double> number = numberOf(value);
    if (!number || std::isnan(*number))
        return 0;
    return std::clamp(*number, -1.0, 1.0);
}

} // namespace

// Only the names are compared, so an effect whose parameters were changed after applying still
// equals the preset while its state keeps the name. A missing state or name on either side gives
// false.
bool TNFactoryPreset::isEqualToSettings(const Dictionary& settings, bool) const
{
    const Dictionary* mine = unitState(this->settings());
    const Dictionary* theirs = unitState(settings);
    if (!mine || !theirs)
        return false;
    const std::string* myName = textEntry(*mine, "name");
    const std::string* theirName = textEntry(*theirs, "name");
    return myName && theirName && !myName->empty() && *myName == *theirName;
}

Result<void> TNFactoryPreset::applySettings(Dictionary& settings) const
{
    // Starting from the preset's settings means that entries the effect had and the preset lacks
    // are gone afterwards, apart from the two preferences carried over below.
    Dictionary result = this->settings();
    for (const char* key : {"audioUnitPreferGenericUI", "audioUnitPreferGenericVoiceOverUI"}) {
        // Absence is carried over too: when the effect has no such entry, a value stored in the
        // preset is removed instead of being applied.
        if (const Value* current = settings.find(key))
            result.set(Value(key), *current);
        else
            result.remove(Value(key));
    }
    // Assigned last, since the loop still reads the effect's old values from `settings`.
    settings = std::move(result);
    return {};
}

// Settings already in the current form pass through unchanged, so running this again does no harm.
// When an old key and its new key are both present, the old key's value wins. A record without
// usable settings gets an empty dictionary.
Dictionary TNAUPreset::migrateAudioUnitSettings(Dictionary record)
{
    Dictionary settings;
    if (const Dictionary* stored = textKeyedDictionary(record.find("settings")))
        settings = *stored;
    if (const Value* state = settings.find("audioUnitSettings")) {
        // Copied first, because `state` points into `settings` and must not be read after its
        // entry is removed.
        Value moved = *state;
        settings.remove(Value("audioUnitSettings"));
        settings.set(Value(WLAudioUnitNodeSettingsKey), moved);
    }
    if (const Value* unit = settings.find("audioUnitUid")) {
        Value moved = *unit;
        settings.remove(Value("audioUnitUid"));
        settings.set(Value(WLAudioUnitNodeDescriptorUIDKey), moved);
    }
    record.set("settings", Value(std::move(settings)));
    return record;
}

// The keys are moved before decodePlist reads the record. The identity is removed only after a
// successful read, by editing a copy of the settings and setting it back.
Result<void> TNAUPreset::decode(const Dictionary& record, const LoadContexts&)
{
    Result<void> read = decodePlist(migrateAudioUnitSettings(record));
    if (!read)
        return read;
    Dictionary settings = this->settings();
    settings.remove(Value(WLAudioUnitNodeAudioUnitUUIDKey));
    setSettings(std::move(settings));
    return {};
}

Result<void> TNAUPreset::applySettings(Dictionary& settings) const
{
    // The preset's settings go through the conversion as if they were a
    // record, which leaves a "settings" entry of its own in the result.
    Dictionary result = migrateAudioUnitSettings(this->settings());
    // The preset's current name goes into the applied state, where isEqualToSettings later reads
    // it back as the effect's name.
    if (const Dictionary* state = unitState(result)) {
        Dictionary named = *state;
        named.set("name", Value(name()));
        result.set(Value(WLAudioUnitNodeSettingsKey), Value(std::move(named)));
    }
    settings = std::move(result);
    return {};
}

bool TNAUPreset::isEqualToSettings(const Dictionary& settings, bool) const
{
    const Dictionary* mineState = unitState(this->settings());
    const Dictionary* theirsState = unitState(settings);
    if (!mineState || !theirsState)
        return false;
    const std::string* theirNameText = textEntry(*theirsState, "name");
    const std::string theirName = theirNameText ? *theirNameText : std::string();
    const std::string myName = name();
    // Copies, because the name entries are taken out for the comparison only; both names were read
    // beforehand for the fallback at the end.
    Dictionary mine = *mineState;
    Dictionary theirs = *theirsState;
    for (Dictionary* state : {&mine, &theirs}) {
        state->remove(Value("name"));
        state->remove(Value("VLAUPresetName"));
    }
    if (approximatelyEqual(mine, theirs))
        return true;
    // Reached when the states differ: a preset "Warm" still matches a state named "Warm" after a
    // parameter was moved, while "Manual" matches by content alone.
    return !myName.empty() && !theirName.empty() && myName != "Manual" && myName == theirName;
}

// Settings that are missing or not a dictionary are converted as empty ones, so the decoded preset
// still gets a preampGain of 0.
Result<void> TN10BandEQPreset::decode(const Dictionary& record, const LoadContexts&)
{
    Dictionary converted = record;
    const Value* settings = record.find("settings");
    converted.set("settings",
        Value(MigrateCPKStyleToWLStyle(settings && settings->isDictionary() ? *settings->dictionary() : Dictionary())));
    return decodePlist(converted);
}

double TN10BandEQPreset::gain(const std::string& key) const
{
    return clampedGain(settings().find(std::string_view(key)));
}

std::vector<double> TN10BandEQPreset::sparklinePoints() const
{
    // The gain is within -1…1, so the preamp shifts the sum by at most 0.25 either way.
    const double preamp = gain("preampGain") * 0.25;
    std::vector<double> points;
    for (int band = 0; band < 10; ++band) {
        const double bandGain = clampedGain(settings().find(Value("band" + std::to_string(band) + "Gain")));
        // Maps -1…1 to 0…1: a band at 0 with no preamp gives 0.5, and with a preamp of 1 gives
        // 0.625. A band at 1 with a preamp of 1 would give 1.125 and is cut to 1, which keeps the
        // curve inside its box.
        points.push_back(std::max(std::min((bandGain + preamp + 1) * 0.5, 1.0), 0.0));
    }
    return points;
}

Array TN10BandEQPreset::sparklinePointArray() const
{
    Array array;
    for (double point : sparklinePoints())
        array.append(Value(point));
    return array;
}

Dictionary TN10BandEQPreset::MigrateCPKStyleToWLStyle(const Dictionary& settings)
{
    Dictionary copy = settings;
    // The loop walks the original while the edits go to `copy`, so removing and adding keys cannot
    // disturb the iteration.
    for (const Dictionary::Entry& entry : settings) {
        const std::string* key = entry.key.string();
        std::optional<double> value = numberOf(&entry.value);
        // Keys that already contain "Gain" are in the current range and must not be scaled twice;
        // entries that are not numbers stay as they are.
        if (!key || !value || key->find("band") == std::string::npos || key->find("Gain") != std::string::npos)
            continue;
        copy.remove(entry.key);
        // Stretches 0…1 to -1…1: "band3" at 0.75 becomes "band3Gain" at 0.5, and the old middle of
        // 0.5 becomes 0.
        copy.set(Value(*key + "Gain"), Value(2 * *value - 1));
    }
    if (std::optional<double> preamp = numberOf(copy.find("preamp"))) {
        copy.set("preampGain", Value(2 * *preamp - 1));
        copy.remove(Value("preamp"));
    }
    // A preampGain that is missing or not a number becomes 0; a numeric one is kept, including the
    // one just converted.
    std::optional<double> preampGain = numberOf(copy.find("preampGain"));
    copy.set("preampGain", preampGain ? *copy.find("preampGain") : Value(0));
    return copy;
}

Result<void> TNLegacyPreset::applySettings(Dictionary&) const
{
    return makeTextError(kUnknownPresetApplyMessage);
}

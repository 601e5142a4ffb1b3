// LockedSettings: the table of the lockable settings, their values and the checked reading of the stored record.
#include "LockedSettings.h"

#include <cmath>

#include "ApproximatelyEquatable.h"
#include "HDXDevice.h"
#include "TNAudioDescription.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One row gathers the texts of a setting, so the small accessors below are plain lookups. A new
// setting needs a row here, a case in canLockSetting() and, if its value is a number, a place in
// holdsNumber().
struct SettingRow {
    LockedSettings setting;
    // The setting's key in the device's stored record. Changing it would orphan entries already
    // written.
    std::string_view recordKey;
    std::string_view caseName;
    // HDXDeviceLock watches this key and writes through the next one, for example "volume" and
    // "lockVolume".
    std::string_view observedKey;
    std::string_view writeBackKey;
    std::string_view noticeWord;
    std::string_view focusTitle;
};

// Balance keeps the literal "balance", not the library's balance key: the record was written with it.
constexpr std::array<SettingRow, 5> kSettings {{
    {LockedSettings::volume, HDXDeviceVolumeKey, "volume", "volume", "lockVolume", "volume", "Volume"},
    {LockedSettings::balance, "balance", "balance", "balance", "lockBalance", "balance", "Balance"},
    {LockedSettings::muted, HDXDeviceMutedKey, "muted", "isMuted", "lockIsMuted", "mute", "Mute"},
    {LockedSettings::source, HDXDeviceSourceKey, "source", "source", "lockSource", "source", "Source"},
    {LockedSettings::sampleRate, HDXDeviceSampleRateKey, "sampleRate", "sampleRate", "lockSampleRate", "sample rate",
        "Sample rate"},
}};

const SettingRow& rowOf(LockedSettings setting)
{
    // The case's numeric value is the index, with no search and no range check, so the rows must
    // stay in the order of the enum and `setting` must be one of its cases.
    return kSettings[static_cast<size_t>(setting)];
}

// Checks the first and last rows at compile time. The order of the three between them has to be
// kept by hand.
static_assert(kSettings[0].setting == LockedSettings::volume && kSettings[4].setting == LockedSettings::sampleRate,
    "the table is in the order of the cases");

// Splits the settings by the type they hold: a double for these three, a bool for muted and a
// string for source. Both lockedSettingValue() overloads branch on it, so a stored and an observed
// value of one setting hold the same alternative and can be compared.
bool holdsNumber(LockedSettings setting)
{
    return setting == LockedSettings::volume || setting == LockedSettings::balance || setting == LockedSettings::sampleRate;
}

} // namespace

std::string_view rawValue(LockedSettings setting)
{
    return rowOf(setting).recordKey;
}

std::optional<LockedSettings> lockedSettingFromRawValue(std::string_view key)
{
    for (const SettingRow& row : kSettings) {
        // Compares the record key, not the case name; the two are separate columns and need not
        // match.
        if (row.recordKey == key)
            return row.setting;
    }
    return std::nullopt;
}

std::string_view caseName(LockedSettings setting)
{
    return rowOf(setting).caseName;
}

std::string_view observedKey(LockedSettings setting)
{
    return rowOf(setting).observedKey;
}

std::string_view writeBackKey(LockedSettings setting)
{
    return rowOf(setting).writeBackKey;
}

std::string_view noticeWord(LockedSettings setting)
{
    return rowOf(setting).noticeWord;
}

std::string_view focusTitle(LockedSettings setting)
{
    return rowOf(setting).focusTitle;
}

bool canLockSetting(const HDXDevice& device, LockedSettings setting)
{
    switch (setting) {
    case LockedSettings::volume:
        return device.hasVolume();
    case LockedSettings::balance:
        return device.hasBalance();
    case LockedSettings::muted:
        return device.hasMute();
    case LockedSettings::source:
        // With fewer than two sources there is nothing to switch between, so nothing to lock. The
        // sample rate follows the same rule.
        return device.availableSources().size() >= 2;
    case LockedSettings::sampleRate:
        return device.availableSampleRates().size() >= 2;
    }
    return false;
}

bool approximatelyEqual(const LockedSettingValue& a, const LockedSettingValue& b)
{
    // Values of different types are never equal. This check also guarantees that std::get<T>(b)
    // below finds the type held by `a` and cannot throw.
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            return ::approximatelyEqual(value, std::get<T>(b));
        },
        a);
}

std::string description(const LockedSettingValue& value)
{
    return std::visit([](const auto& held) { return TNAudioDescription(held); }, value);
}

Value storedValue(const LockedSettingValue& value)
{
    return std::visit([](const auto& held) { return Value(held); }, value);
}

// Reads a value from the stored record. One of the wrong type for the setting, such as a string
// for the volume, gives none rather than a converted guess.
std::optional<LockedSettingValue> lockedSettingValue(const Value& value, LockedSettings setting)
{
    if (holdsNumber(setting)) {
        if (const platform::foundation::Number* number = value.number())
            return number->doubleValue();
        return std::nullopt;
    }
    if (setting == LockedSettings::muted) {
        if (std::optional<bool> flag = value.boolean())
            return *flag;
        return std::nullopt;
    }
    if (const std::string* text = value.string())
        return *text;
    return std::nullopt;
}

// The same reading for a value announced by the device's property. HDXDeviceLock filters out the
// none results before its debounce, so a value of another type is never judged as a change.
std::optional<LockedSettingValue> lockedSettingValue(const platform::observation::AnyValue& value, LockedSettings setting)
{
    if (holdsNumber(setting)) {
        if (const double* number = value.get<double>())
            return *number;
        return std::nullopt;
    }
    if (setting == LockedSettings::muted) {
        if (const bool* flag = value.get<bool>())
            return *flag;
        return std::nullopt;
    }
    if (const std::string* text = value.get<std::string>())
        return *text;
    return std::nullopt;
}

std::optional<Dictionary> lockedSettingsRecordFrom(const std::optional<Value>& stored)
{
    const Dictionary* record = stored ? stored->dictionary() : nullptr;
    if (!record)
        return std::nullopt;
    for (const Dictionary::Entry& entry : *record) {
        // One malformed entry refuses the whole record: four good entries and a fifth that is not
        // a dictionary give none. Callers can therefore rely on every key being a string and every
        // value a dictionary.
        if (!entry.key.isString() || !entry.value.isDictionary())
            return std::nullopt;
    }
    return *record;
}

Dictionary lockedSettingEntry(const Dictionary& record, LockedSettings setting)
{
    const Value* entry = record.find(rawValue(setting));
    const Dictionary* dictionary = entry ? entry->dictionary() : nullptr;
    // A missing entry comes back as an empty dictionary, which isLockedEntry() reads as unlocked
    // and lockedEntryValue() as no value, so callers need no separate case for it.
    return dictionary ? *dictionary : Dictionary();
}

bool isLockedEntry(const Dictionary& entry)
{
    const Value* locked = entry.find(TNLockedSettingLockedKey);
    // boolean() gives an optional, and an empty one does not equal true. An entry therefore counts
    // as locked only when the flag is present, is a boolean and is true.
    return locked && locked->boolean() == true;
}

std::optional<LockedSettingValue> lockedEntryValue(const Dictionary& entry, LockedSettings setting)
{
    const Value* value = entry.find(TNLockedSettingValueKey);
    // None when the value is absent or of the wrong type for the setting; HDXDeviceLock::enforce()
    // then writes nothing, even if the entry says locked.
    return value ? lockedSettingValue(*value, setting) : std::nullopt;
}

// LockedSettings: the five settings of a device a user can lock, their stored record and the values they hold.
#pragma once

// A locked setting is kept in the device's override "TNDeviceLockedSettings":
// a dictionary from each setting's record key to its entry, {"locked":
// Boolean, "value": the locked value}. Volume, balance and sample rate hold
// numbers, mute a Boolean, the source its text ("" for none). The record is
// written by this process and by any other of the user's, so reading it
// checks its shape rather than trusting it. Any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AnyValue.h"

class HDXDevice;

inline constexpr std::string_view TNDeviceLockedSettingsOverrideKey = "TNDeviceLockedSettings";
inline constexpr std::string_view TNLockedSettingLockedKey = "locked";
inline constexpr std::string_view TNLockedSettingValueKey = "value";

enum class LockedSettings { volume, balance, muted, source, sampleRate };
inline constexpr std::array<LockedSettings, 5> allLockedSettings {
    LockedSettings::volume, LockedSettings::balance, LockedSettings::muted, LockedSettings::source, LockedSettings::sampleRate};

// The key of the setting's entry in the record: "v", "balance", "mt", "s", "r".
std::string_view rawValue(LockedSettings setting);
std::optional<LockedSettings> lockedSettingFromRawValue(std::string_view key);
// The case's own name, for diagnostic lines: "volume", …, "sampleRate".
std::string_view caseName(LockedSettings setting);
// The device's key the lock watches ("volume", "balance", "isMuted", "source",
// "sampleRate"), and the one it writes the locked value back through
// ("lockVolume", "lockBalance", "lockIsMuted", "lockSource", "lockSampleRate").
std::string_view observedKey(LockedSettings setting);
std::string_view writeBackKey(LockedSettings setting);
// How the notice names it ("sample rate"), and the title of its row in the
// Audio Devices window ("Sample rate"), which a focus request names.
std::string_view noticeWord(LockedSettings setting);
std::string_view focusTitle(LockedSettings setting);

// Whether the device offers the setting at all: the control for volume,
// balance and mute; at least two sources or two sample rates to choose from.
bool canLockSetting(const HDXDevice& device, LockedSettings setting);

// One setting's value: a number (volume, balance, sample rate), a Boolean
// (mute) or a text (source).
using LockedSettingValue = std::variant<double, bool, std::string>;

// Equal within 0.0001 for numbers, exactly for the others; values of
// different kinds never are.
bool approximatelyEqual(const LockedSettingValue& a, const LockedSettingValue& b);
// As the platform's language prints it: "0.5", "48000.0", "true", the text.
std::string description(const LockedSettingValue& value);
platform::foundation::Value storedValue(const LockedSettingValue& value);
// The value when it is of the setting's kind (any number for a number, a
// Boolean, a text), else none.
std::optional<LockedSettingValue> lockedSettingValue(const platform::foundation::Value& value, LockedSettings setting);
std::optional<LockedSettingValue> lockedSettingValue(const platform::observation::AnyValue& value, LockedSettings setting);

// The record as stored, when it has the record's shape: a dictionary whose
// every key is a text and every value a dictionary. None for anything else.
std::optional<platform::foundation::Dictionary> lockedSettingsRecordFrom(const std::optional<platform::foundation::Value>& stored);
// The setting's entry; empty when there is none or it is not a dictionary.
platform::foundation::Dictionary lockedSettingEntry(const platform::foundation::Dictionary& record, LockedSettings setting);
// True only for an entry whose "locked" is the Boolean true.
bool isLockedEntry(const platform::foundation::Dictionary& entry);
// The entry's "value" when it is of the setting's kind.
std::optional<LockedSettingValue> lockedEntryValue(const platform::foundation::Dictionary& entry, LockedSettings setting);

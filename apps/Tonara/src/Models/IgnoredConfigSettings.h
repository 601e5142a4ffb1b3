// IgnoredConfigSettings: the settings a stored arrangement can leave alone when it is applied or compared.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Value.h"

// Declared in the order of allCases(); equality and ordering follow the raw
// values' identity, so a set of them compares as a set of raw values.
enum class IgnoredConfigSettings {
    systemOutputDevice,
    systemInputDevice,
    systemEffectsDevice,
    applicationRedirects,
    derazUzode,
    volumes,
    effects,
    effectSettings,
    expanded,
};

using IgnoredSettings = std::set<IgnoredConfigSettings>;

const std::vector<IgnoredConfigSettings>& allIgnoredConfigSettings();
std::string_view rawValue(IgnoredConfigSettings setting);
// Nothing for a text that is none of the raw values.
std::optional<IgnoredConfigSettings> ignoredConfigSettingFromRawValue(std::string_view raw);

// The property-list form: an array of raw values. Reading takes what converts
// and skips the rest; a value that is no array gives the empty set.
platform::foundation::Value plistOfIgnoredSettings(const IgnoredSettings& settings);
IgnoredSettings ignoredSettingsFromPlist(const platform::foundation::Value& plist);

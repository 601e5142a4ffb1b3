// IgnoredConfigSettings: raw values and the array form.
#include "IgnoredConfigSettings.h"

#include <array>
#include <utility>

namespace {

// Maps each setting to its text and back, and turns sets of settings into property-list arrays and
// back, all from this one table. The rows must stay in the enum's declaration order, because
// rawValue uses the enumerator as an index while the reverse lookup searches by text. The texts
// are also the stored form: renaming one makes ignoredSettingsFromPlist skip it in lists written
// earlier.
constexpr std::array<std::pair<IgnoredConfigSettings, std::string_view>, 9> kRawValues = {{
    {IgnoredConfigSettings::systemOutputDevice, "systemOutputDevice"},
    {IgnoredConfigSettings::systemInputDevice, "systemInputDevice"},
    {IgnoredConfigSettings::systemEffectsDevice, "systemEffectsDevice"},
    {IgnoredConfigSettings::applicationRedirects, "applicationRedirects"},
    {IgnoredConfigSettings::derazUzode, "derazUzode"},
    {IgnoredConfigSettings::volumes, "volumes"},
    {IgnoredConfigSettings::effects, "effects"},
    {IgnoredConfigSettings::effectSettings, "effectSettings"},
    {IgnoredConfigSettings::expanded, "expanded"},
}};

} // namespace

const std::vector<IgnoredConfigSettings>& allIgnoredConfigSettings()
{
    static const auto& all = *new const std::vector<IgnoredConfigSettings>([] {
        std::vector<IgnoredConfigSettings> cases;
        for (const auto& [setting, raw] : kRawValues)
            cases.push_back(setting);
        return cases;
    }());
    return all;
}

std::string_view rawValue(IgnoredConfigSettings setting)
{
    // No range check: volumes, the sixth enumerator, reads index 5, and a number cast to the enum
    // from outside its cases would read past the table.
    return kRawValues[static_cast<size_t>(setting)].second;
}

std::optional<IgnoredConfigSettings> ignoredConfigSettingFromRawValue(std::string_view raw)
{
    for (const auto& [setting, text] : kRawValues) {
        if (text == raw)
            return setting;
    }
    return std::nullopt;
}

platform::foundation::Value plistOfIgnoredSettings(const IgnoredSettings& settings)
{
    platform::foundation::Array array;
    // The set iterates in enum order, so equal sets give equal arrays whatever order their members
    // were inserted in.
    for (IgnoredConfigSettings setting : settings)
        array.append(platform::foundation::Value(rawValue(setting)));
    return platform::foundation::Value(std::move(array));
}

IgnoredSettings ignoredSettingsFromPlist(const platform::foundation::Value& plist)
{
    IgnoredSettings settings;
    const platform::foundation::Array* array = plist.array();
    if (!array)
        return settings;
    for (const platform::foundation::Value& element : *array) {
        // Elements that are not strings and texts that match no row are passed over one by one, so
        // the rest of the array still counts; repeated texts collapse in the set.
        if (const std::string* raw = element.string()) {
            if (std::optional<IgnoredConfigSettings> setting = ignoredConfigSettingFromRawValue(*raw))
                settings.insert(*setting);
        }
    }
    return settings;
}

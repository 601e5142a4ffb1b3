// platform::appkit::Appearance: the table of named appearances and the matching rule.
#include "platform/AppKit/Appearance.h"

#include <algorithm>
#include <map>

namespace platform::appkit {

std::shared_ptr<const Appearance> Appearance::named(const std::string& name)
{
    // Never destroyed: appearances are read by views while the process exits.
    static const auto& table = *new const std::map<std::string, std::shared_ptr<const Appearance>> {
        {kAppearanceNameAqua, std::make_shared<const Appearance>(kAppearanceNameAqua, false, false)},
        {kAppearanceNameDarkAqua, std::make_shared<const Appearance>(kAppearanceNameDarkAqua, true, false)},
        {kAppearanceNameVibrantLight, std::make_shared<const Appearance>(kAppearanceNameVibrantLight, false, false)},
        {kAppearanceNameVibrantDark, std::make_shared<const Appearance>(kAppearanceNameVibrantDark, true, false)},
        {kAppearanceNameAccessibilityHighContrastAqua,
            std::make_shared<const Appearance>(kAppearanceNameAccessibilityHighContrastAqua, false, true)},
        {kAppearanceNameAccessibilityHighContrastDarkAqua,
            std::make_shared<const Appearance>(kAppearanceNameAccessibilityHighContrastDarkAqua, true, true)},
    };
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

std::optional<std::string> Appearance::bestMatchFromAppearancesWithNames(const std::vector<std::string>& names) const
{
    if (std::find(names.begin(), names.end(), m_name) != names.end())
        return m_name;
    for (const bool sameContrast : {true, false}) {
        for (const auto& name : names) {
            auto candidate = named(name);
            if (candidate && candidate->isDark() == m_dark && (!sameContrast || candidate->isHighContrast() == m_highContrast))
                return name;
        }
    }
    return std::nullopt;
}

} // namespace platform::appkit

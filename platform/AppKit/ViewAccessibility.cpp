// platform::appkit::ViewAccessibility: the defaults.
#include "platform/AppKit/ViewAccessibility.h"

#include <map>

namespace platform::appkit {

std::string accessibilityRoleDescriptionForRole(const std::string& role)
{
    static const auto& words = *new const std::map<std::string, std::string>{
        {kAccessibilityButtonRole, "button"},
        {kAccessibilityCheckBoxRole, "checkbox"},
        {kAccessibilityRadioButtonRole, "radio button"},
        {kAccessibilityPopUpButtonRole, "pop up button"},
        {kAccessibilityMenuButtonRole, "menu button"},
        {kAccessibilitySliderRole, "slider"},
        {kAccessibilityTextFieldRole, "text field"},
        {kAccessibilityDisclosureTriangleRole, "disclosure triangle"},
        {kAccessibilityGroupRole, "group"},
        {kAccessibilityImageRole, "image"},
        {kAccessibilityScrollBarRole, "scroll bar"},
    };
    auto found = words.find(role);
    return found == words.end() ? std::string() : found->second;
}

std::optional<std::string> ViewAccessibility::accessibilityRoleDescription() const
{
    if (m_roleDescription)
        return m_roleDescription;
    auto words = accessibilityRoleDescriptionForRole(accessibilityRole());
    if (words.empty())
        return std::nullopt;
    return words;
}

bool ViewAccessibility::accessibilityPerformAction(const std::string& action)
{
    if (action == kAccessibilityPressAction)
        return accessibilityPerformPress();
    return false;
}

} // namespace platform::appkit

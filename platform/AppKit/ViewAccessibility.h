// platform::appkit::ViewAccessibility: what a view says of itself to assistive technologies: whether it is an element,
// its role and texts, its value, its actions and its focus; the role and action names.
#pragma once

// Every view has it; a view that sets nothing is no element, has no role
// and no texts, and takes no action. Subclasses override what they derive;
// the setters store what a view is told. Main thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"

namespace platform::appkit {

inline constexpr const char* kAccessibilityButtonRole = "AXButton";
inline constexpr const char* kAccessibilityCheckBoxRole = "AXCheckBox";
inline constexpr const char* kAccessibilityRadioButtonRole = "AXRadioButton";
inline constexpr const char* kAccessibilityPopUpButtonRole = "AXPopUpButton";
inline constexpr const char* kAccessibilityMenuButtonRole = "AXMenuButton";
inline constexpr const char* kAccessibilitySliderRole = "AXSlider";
inline constexpr const char* kAccessibilityTextFieldRole = "AXTextField";
inline constexpr const char* kAccessibilityDisclosureTriangleRole = "AXDisclosureTriangle";
inline constexpr const char* kAccessibilityGroupRole = "AXGroup";
inline constexpr const char* kAccessibilityImageRole = "AXImage";
inline constexpr const char* kAccessibilityScrollBarRole = "AXScrollBar";

inline constexpr const char* kAccessibilityPressAction = "AXPress";

// The platform's words for a role ("button", "checkbox"); empty for a role it has none for.
std::string accessibilityRoleDescriptionForRole(const std::string& role);

class ViewAccessibility {
public:
    virtual ~ViewAccessibility() = default;

    virtual bool isAccessibilityElement() const { return m_element; }
    void setAccessibilityElement(bool element) { m_element = element; }
    virtual std::string accessibilityRole() const { return m_role; }
    void setAccessibilityRole(std::string role) { m_role = std::move(role); }
    // The description set, else the platform's words for the role, else none.
    virtual std::optional<std::string> accessibilityRoleDescription() const;
    void setAccessibilityRoleDescription(std::optional<std::string> text) { m_roleDescription = std::move(text); }
    virtual std::optional<std::string> accessibilityTitle() const { return m_title; }
    void setAccessibilityTitle(std::optional<std::string> text) { m_title = std::move(text); }
    virtual std::optional<std::string> accessibilityLabel() const { return m_label; }
    void setAccessibilityLabel(std::optional<std::string> text) { m_label = std::move(text); }
    virtual std::optional<foundation::Value> accessibilityValue() const { return m_value; }
    void setAccessibilityValue(std::optional<foundation::Value> value) { m_value = std::move(value); }
    virtual std::optional<std::string> accessibilityHelp() const { return m_help; }
    void setAccessibilityHelp(std::optional<std::string> text) { m_help = std::move(text); }

    // None when the view names no actions.
    virtual std::optional<std::vector<std::string>> accessibilityActionNames() const { return m_actionNames; }
    void setAccessibilityActionNames(std::optional<std::vector<std::string>> names) { m_actionNames = std::move(names); }
    // The press goes to accessibilityPerformPress(); false for an action the view does not take.
    virtual bool accessibilityPerformAction(const std::string& action);
    // Whether the element took the press.
    virtual bool accessibilityPerformPress() { return false; }

    bool isAccessibilityFocused() const { return m_focused; }
    virtual void setAccessibilityFocused(bool focused) { m_focused = focused; }

private:
    bool m_element = false;
    bool m_focused = false;
    std::string m_role;
    std::optional<std::string> m_roleDescription;
    std::optional<std::string> m_title;
    std::optional<std::string> m_label;
    std::optional<foundation::Value> m_value;
    std::optional<std::string> m_help;
    std::optional<std::vector<std::string>> m_actionNames;
};

} // namespace platform::appkit

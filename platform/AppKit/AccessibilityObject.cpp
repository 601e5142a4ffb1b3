// platform::appkit::AccessibilityObject: the defaults, the role descriptions and the unignored ancestor.
#include "platform/AppKit/AccessibilityObject.h"

#include <map>
#include <utility>

namespace platform::appkit {

// Puts words to roles and walks the element tree, down for hit tests and up for the nearest
// ancestor that counts as an element. A description comes from the text set on the object, then
// from the role with its subrole, then from the role alone. Both walks ask
// isAccessibilityElementHook() instead of the virtual member, so code that wraps the hook changes
// what they find.
std::string accessibilityRoleDescriptionForRole(const std::string& role)
{
    static const auto& words = *new const std::map<std::string, std::string>{
        {kAccessibilityButtonRole, "button"},
        {kAccessibilityCheckBoxRole, "checkbox"},
        {kAccessibilityRadioButtonRole, "radio button"},
        {kAccessibilityRadioGroupRole, "radio group"},
        {kAccessibilityTabGroupRole, "tab group"},
        {kAccessibilityPopUpButtonRole, "pop up button"},
        {kAccessibilityMenuButtonRole, "menu button"},
        {kAccessibilitySliderRole, "slider"},
        {kAccessibilityTextFieldRole, "text field"},
        {kAccessibilityStaticTextRole, "text"},
        {kAccessibilityLinkRole, "link"},
        {kAccessibilityDisclosureTriangleRole, "disclosure triangle"},
        {kAccessibilityGroupRole, "group"},
        {kAccessibilityListRole, "list"},
        {kAccessibilityRowRole, "row"},
        {kAccessibilityCellRole, "cell"},
        {kAccessibilityImageRole, "image"},
        {kAccessibilityScrollAreaRole, "scroll area"},
        {kAccessibilityScrollBarRole, "scroll bar"},
    };
    auto found = words.find(role);
    return found == words.end() ? std::string() : found->second;
}

std::optional<std::string> accessibilityRoleDescription(const std::string& role, const std::optional<std::string>& subrole)
{
    static const auto& words = *new const std::map<std::pair<std::string, std::string>, std::string>{
        {{kAccessibilityCheckBoxRole, kAccessibilitySwitchSubrole}, "switch"},
        {{kAccessibilityCheckBoxRole, kAccessibilityToggleSubrole}, "toggle button"},
        {{kAccessibilityRadioButtonRole, kAccessibilityTabButtonSubrole}, "tab"},
    };
    // The subrole counts only together with its role: a check box with the switch subrole gives
    // "switch", while a button with that subrole misses this table and falls through to "button".
    if (subrole) {
        auto found = words.find({role, *subrole});
        if (found != words.end())
            return found->second;
    }
    auto text = accessibilityRoleDescriptionForRole(role);
    // The role lookup reports an unknown role as an empty string, which becomes no value here so
    // that callers can tell it from real words.
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> AccessibilityObject::accessibilityRoleDescription() const
{
    // Tests whether a text was set, not whether it has characters, so an empty description still
    // wins over the platform's words.
    if (m_roleDescription)
        return m_roleDescription;
    // The namespace is spelled out because this member hides the free function of the same name.
    // Role and subrole come through the virtual getters, so subclass overrides count.
    return appkit::accessibilityRoleDescription(accessibilityRole(), accessibilitySubrole());
}

runtime::HookSlot<bool(const AccessibilityObject&)>& AccessibilityObject::isAccessibilityElementHook()
{
    // Never destroyed: the tree asks it until the process ends.
    static auto* slot = new runtime::HookSlot<bool(const AccessibilityObject&)>(
        "isAccessibilityElement", [](const AccessibilityObject& object) { return object.isAccessibilityElement(); });
    return *slot;
}

std::shared_ptr<AccessibilityObject> AccessibilityObject::accessibilityHitTest(CGPoint point)
{
    // The children arrive by value, so the loop runs over its own list and keeps them alive even
    // if a nested hit test changes the element's children.
    if (auto children = accessibilityChildren()) {
        for (auto child = children->rbegin(); child != children->rend(); ++child) {
            // A child whose frame misses the point is skipped with everything below it, even a
            // descendant that reaches outside that frame. The child need not be an element itself
            // to be searched.
            if (!*child || !CGRectContainsPoint((*child)->accessibilityFrame(), point))
                continue;
            // A child may hold the point and still answer none, for example a plain container with
            // no element there; the search then goes on to the siblings beneath it.
            if (auto hit = (*child)->accessibilityHitTest(point))
                return hit;
        }
    }
    if (isAccessibilityElementHook()(*this) && CGRectContainsPoint(accessibilityFrame(), point))
        return accessibilityObjectPointer();
    return nullptr;
}

bool AccessibilityObject::accessibilityPerformAction(const std::string& action)
{
    if (action == kAccessibilityPressAction)
        return accessibilityPerformPress();
    return false;
}

std::shared_ptr<AccessibilityObject> accessibilityUnignoredAncestor(const std::shared_ptr<AccessibilityObject>& element)
{
    // Starts with the element itself, so an element that counts is returned unchanged and null
    // gives null. The shared pointer keeps each candidate alive while its weakly held parent is
    // looked up. The parents must not form a loop, since the walk stops only at an element or at
    // the top.
    for (auto candidate = element; candidate; candidate = candidate->accessibilityParent()) {
        if (AccessibilityObject::isAccessibilityElementHook()(*candidate))
            return candidate;
    }
    return nullptr;
}

} // namespace platform::appkit

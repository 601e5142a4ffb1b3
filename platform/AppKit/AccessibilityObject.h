// platform::appkit::AccessibilityObject: what an element says of itself to assistive technologies (whether it is an
// element, its role and texts, its value, its place among elements, its actions and its focus), with the custom
// actions, the elements that are no views, the role and action names and the role descriptions.
#pragma once

// Views, cells and the elements that are no views (a link inside a label, a
// part a view draws) all answer this protocol. An object that is told
// nothing is no element, has no role, no texts, no children and no parent,
// and takes no action; subclasses override what they derive, and the
// setters store what an object is told. Elements are held by shared
// pointers and refer to their parents weakly. Main thread.
//
//     auto link = AccessibilityCustomElement::create();
//     link->setAccessibilityRole(kAccessibilityLinkRole);
//     link->setAccessibilityCustomActions(AccessibilityCustomActions{
//         AccessibilityCustomAction::create("Open", [] { return true; })});
//     label->setAccessibilityChildren(AccessibilityElements{link});

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/ObjectValue.h"
#include "platform/Foundation/Value.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

inline constexpr const char* kAccessibilityButtonRole = "AXButton";
inline constexpr const char* kAccessibilityCheckBoxRole = "AXCheckBox";
inline constexpr const char* kAccessibilityRadioButtonRole = "AXRadioButton";
inline constexpr const char* kAccessibilityRadioGroupRole = "AXRadioGroup";
inline constexpr const char* kAccessibilityTabGroupRole = "AXTabGroup";
inline constexpr const char* kAccessibilityPopUpButtonRole = "AXPopUpButton";
inline constexpr const char* kAccessibilityMenuButtonRole = "AXMenuButton";
inline constexpr const char* kAccessibilitySliderRole = "AXSlider";
inline constexpr const char* kAccessibilityTextFieldRole = "AXTextField";
inline constexpr const char* kAccessibilityStaticTextRole = "AXStaticText";
inline constexpr const char* kAccessibilityLinkRole = "AXLink";
inline constexpr const char* kAccessibilityDisclosureTriangleRole = "AXDisclosureTriangle";
inline constexpr const char* kAccessibilityGroupRole = "AXGroup";
inline constexpr const char* kAccessibilityListRole = "AXList";
inline constexpr const char* kAccessibilityRowRole = "AXRow";
inline constexpr const char* kAccessibilityCellRole = "AXCell";
inline constexpr const char* kAccessibilityImageRole = "AXImage";
inline constexpr const char* kAccessibilityScrollAreaRole = "AXScrollArea";
inline constexpr const char* kAccessibilityScrollBarRole = "AXScrollBar";

inline constexpr const char* kAccessibilitySwitchSubrole = "AXSwitch";
inline constexpr const char* kAccessibilityToggleSubrole = "AXToggle";
inline constexpr const char* kAccessibilityTabButtonSubrole = "AXTabButton";

inline constexpr const char* kAccessibilityPressAction = "AXPress";
inline constexpr const char* kAccessibilityShowMenuAction = "AXShowMenu";
inline constexpr const char* kAccessibilityScrollToVisibleAction = "AXScrollToVisible";

// The platform's words for a role ("button", "checkbox"); empty for a role it has none for.
std::string accessibilityRoleDescriptionForRole(const std::string& role);
// The words for a role with a subrole ("switch" for a check box that is a
// switch); a subrole without words of its own takes the role's; none where
// neither has words.
std::optional<std::string> accessibilityRoleDescription(const std::string& role, const std::optional<std::string>& subrole);

// A named action an element offers beside its standard ones. The handler
// answers whether the action was done; an action without one does nothing
// and answers false.
class AccessibilityCustomAction {
public:
    using Handler = std::function<bool()>;

    AccessibilityCustomAction(std::string name, Handler handler) : m_name(std::move(name)), m_handler(std::move(handler)) { }
    static std::shared_ptr<AccessibilityCustomAction> create(std::string name, Handler handler)
    {
        return std::make_shared<AccessibilityCustomAction>(std::move(name), std::move(handler));
    }

    const std::string& name() const { return m_name; }
    bool perform() const { return m_handler ? m_handler() : false; }

private:
    std::string m_name;
    Handler m_handler;
};

class AccessibilityObject;
using AccessibilityElements = std::vector<std::shared_ptr<AccessibilityObject>>;
using AccessibilityCustomActions = std::vector<std::shared_ptr<AccessibilityCustomAction>>;

class AccessibilityObject {
public:
    virtual ~AccessibilityObject() = default;

    // This object as a shared element, or none while nothing owns it.
    virtual std::shared_ptr<AccessibilityObject> accessibilityObjectPointer() = 0;

    virtual bool isAccessibilityElement() const { return m_element; }
    // "isAccessibilityElement" as the tree asks it (children, hit tests,
    // unignored ancestors): the slot's original calls the member above, so
    // code may wrap the answer of every element, however its class overrides it.
    static runtime::HookSlot<bool(const AccessibilityObject&)>& isAccessibilityElementHook();
    void setAccessibilityElement(bool element) { m_element = element; }
    virtual std::string accessibilityRole() const { return m_role; }
    void setAccessibilityRole(std::string role) { m_role = std::move(role); }
    virtual std::optional<std::string> accessibilitySubrole() const { return m_subrole; }
    void setAccessibilitySubrole(std::optional<std::string> subrole) { m_subrole = std::move(subrole); }
    // The description set, else the platform's words for the role and subrole, else none.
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

    // The elements below this one; none when it has none to give.
    virtual std::optional<AccessibilityElements> accessibilityChildren() const { return m_children; }
    void setAccessibilityChildren(std::optional<AccessibilityElements> children) { m_children = std::move(children); }
    // The element above this one, held weakly; none at the top.
    virtual std::shared_ptr<AccessibilityObject> accessibilityParent() const { return m_parent.lock(); }
    void setAccessibilityParent(std::weak_ptr<AccessibilityObject> parent) { m_parent = std::move(parent); }
    virtual std::optional<AccessibilityElements> accessibilitySelectedChildren() const { return m_selectedChildren; }
    void setAccessibilitySelectedChildren(std::optional<AccessibilityElements> children) { m_selectedChildren = std::move(children); }
    virtual std::optional<AccessibilityElements> accessibilityTabs() const { return m_tabs; }
    void setAccessibilityTabs(std::optional<AccessibilityElements> tabs) { m_tabs = std::move(tabs); }
    virtual bool isAccessibilityExpanded() const { return m_expanded; }
    void setAccessibilityExpanded(bool expanded) { m_expanded = expanded; }

    // Where the element is, in screen coordinates.
    virtual CGRect accessibilityFrame() const { return m_frame; }
    void setAccessibilityFrame(CGRect frame) { m_frame = frame; }
    // The deepest element at `point` (screen coordinates): a child's answer
    // (the last child, drawn on top, first), else this object when it is an
    // element and its frame holds the point; none otherwise.
    virtual std::shared_ptr<AccessibilityObject> accessibilityHitTest(CGPoint point);

    // None when the element names no actions.
    virtual std::optional<std::vector<std::string>> accessibilityActionNames() const { return m_actionNames; }
    void setAccessibilityActionNames(std::optional<std::vector<std::string>> names) { m_actionNames = std::move(names); }
    // The press goes to accessibilityPerformPress(); false for an action the element does not take.
    virtual bool accessibilityPerformAction(const std::string& action);
    // Whether the element took the press.
    virtual bool accessibilityPerformPress() { return false; }
    // None when the element offers none.
    virtual std::optional<AccessibilityCustomActions> accessibilityCustomActions() const { return m_customActions; }
    void setAccessibilityCustomActions(std::optional<AccessibilityCustomActions> actions) { m_customActions = std::move(actions); }
    // Whether a client may use the member named `selector` ("setAccessibilityFocused:",
    // "accessibilityPerformPress"); every member is allowed unless a subclass says otherwise.
    virtual bool isAccessibilitySelectorAllowed(std::string_view /*selector*/) const { return true; }

    virtual bool isAccessibilityFocused() const { return m_focused; }
    virtual void setAccessibilityFocused(bool focused) { m_focused = focused; }

private:
    bool m_element = false;
    bool m_focused = false;
    bool m_expanded = false;
    std::string m_role;
    std::optional<std::string> m_subrole;
    std::optional<std::string> m_roleDescription;
    std::optional<std::string> m_title;
    std::optional<std::string> m_label;
    std::optional<foundation::Value> m_value;
    std::optional<std::string> m_help;
    std::optional<AccessibilityElements> m_children;
    std::weak_ptr<AccessibilityObject> m_parent;
    std::optional<AccessibilityElements> m_selectedChildren;
    std::optional<AccessibilityElements> m_tabs;
    CGRect m_frame = CGRectZero;
    std::optional<std::vector<std::string>> m_actionNames;
    std::optional<AccessibilityCustomActions> m_customActions;
};

// An element that is no view: everything it says is what it was told.
class AccessibilityCustomElement : public AccessibilityObject, public std::enable_shared_from_this<AccessibilityCustomElement> {
public:
    static std::shared_ptr<AccessibilityCustomElement> create() { return std::make_shared<AccessibilityCustomElement>(); }
    std::shared_ptr<AccessibilityObject> accessibilityObjectPointer() override { return weak_from_this().lock(); }
};

// An element held as a value: the value of a tab group is its selected tab.
// Equal only to itself; it keeps the element alive while the value lives.
class AccessibilityElementValue : public foundation::ObjectValue {
public:
    explicit AccessibilityElementValue(std::shared_ptr<AccessibilityObject> element) : m_element(std::move(element)) { }
    static foundation::Value make(std::shared_ptr<AccessibilityObject> element)
    {
        return foundation::Value(std::make_shared<AccessibilityElementValue>(std::move(element)));
    }
    // The element `value` holds, or none.
    static std::shared_ptr<AccessibilityObject> fromValue(const foundation::Value& value)
    {
        auto held = std::dynamic_pointer_cast<AccessibilityElementValue>(value.object());
        return held ? held->m_element : nullptr;
    }
    const std::shared_ptr<AccessibilityObject>& element() const { return m_element; }
    std::string objectTypeName() const override { return "accessibility element"; }

private:
    std::shared_ptr<AccessibilityObject> m_element;
};

// `element` itself when it is an element, else the nearest element among its
// parents; none when nothing up to the top is one.
std::shared_ptr<AccessibilityObject> accessibilityUnignoredAncestor(const std::shared_ptr<AccessibilityObject>& element);

} // namespace platform::appkit

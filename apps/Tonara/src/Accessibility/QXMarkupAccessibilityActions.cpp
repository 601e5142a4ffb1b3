// QXMarkupAccessibilityActions: the modifiers, a view's markup actions, the buttons that are no elements, and the
// host's custom actions, its own and those gathered from its children.
#include "QXMarkupAccessibilityActions.h"

#include "QXBuilderButtonView.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityActionList.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXVoiceOverHooks.h"
#include "QXView.h"

using platform::appkit::AccessibilityCustomAction;
using platform::appkit::AccessibilityCustomActions;
using platform::appkit::AccessibilityObject;
using View = platform::appkit::View;

namespace {

// Puts the function behind the same action type for both the press attribute and the list entries.
// The function is moved in and called without a check, so callers must not pass an empty one:
// calling an empty std::function throws.
std::shared_ptr<QXBuilderAction> actionRunning(QXAccessibilityPerform perform)
{
    return QXBuilderAction::initWithViewBlock(
        [perform = std::move(perform)](const std::shared_ptr<View>& view) { perform(view); });
}

// Null both for a view without an element and for an element without info, so callers test one
// pointer. The pointer is borrowed and does not keep the info alive; use it at once and do not
// store it.
const QXInfo* infoOf(View& view)
{
    auto* element = vlHelperMaybe(view);
    return element && element->info() ? element->info().get() : nullptr;
}

// A press by name that does nothing once its element has gone.
std::shared_ptr<AccessibilityCustomAction> pressByName(std::string name, const std::shared_ptr<AccessibilityObject>& element)
{
    // The handler holds the element weakly because the caller may keep the action for longer than
    // the element lives. It passes on the element's own press result, and answers false when the
    // element has gone.
    return AccessibilityCustomAction::create(std::move(name), [weak = std::weak_ptr<AccessibilityObject>(element)] {
        auto alive = weak.lock();
        return alive && alive->accessibilityPerformPress();
    });
}

// Walks depth first, adding a button before the buttons below it. The view passed in is the root
// and is not itself tested.
void appendInaccessibleButtons(View& view, std::vector<std::shared_ptr<QXBuilderButtonView>>& buttons)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        // The negated comparison also skips a negative or NaN alpha. Skipping here leaves out the
        // whole subtree, so what lies below needs no test against its ancestors.
        if (subview->isHidden() || !(subview->alphaValue() > 0))
            continue;
        if (const auto* info = infoOf(*subview); info && info->boolForKey("axIsIgnored", false))
            continue;
        // A nested host offers its own buttons.
        if (dynamic_cast<QXMarkupAccessibilityHostView*>(subview.get()))
            continue;
        auto button = std::dynamic_pointer_cast<QXBuilderButtonView>(subview);
        if (button && !button->isAccessibilityElement() && button->isEnabled())
            buttons.push_back(button);
        // Runs for a button as well as for a plain container, so an enabled button below a
        // disabled one, or below one that is an element, is still found.
        appendInaccessibleButtons(*subview, buttons);
    }
}

// Adds actions whose names are not empty and not offered yet.
class OfferedActions {
public:
    // The first action with a name wins, and names are compared exactly: after "Mute", a second
    // "Mute" is dropped but "mute" is kept. The order of the calls in childActions() therefore
    // decides which of two equal names is offered.
    void add(const std::shared_ptr<AccessibilityCustomAction>& action)
    {
        if (!action || action->name().empty() || m_names.count(action->name()))
            return;
        m_names.insert(action->name());
        m_actions.push_back(action);
    }
    std::optional<AccessibilityCustomActions> result() const
    {
        if (m_actions.empty())
            return std::nullopt;
        return m_actions;
    }

private:
    std::set<std::string> m_names;
    AccessibilityCustomActions m_actions;
};

} // namespace

// The host reads this key back in pressAction(), so the two spellings must stay the same.
QXMarkupNode accessibilityPressAction(const QXMarkupNode& node, QXAccessibilityPerform perform)
{
    return node.attribute("axPressAction", MarkupValue(actionRunning(std::move(perform))));
}

QXMarkupNode accessibilityCustomAction(const QXMarkupNode& node, std::string name, QXAccessibilityPerform perform)
{
    installCustomActionsHook();
    std::vector<QXMarkupAccessibilityActionList::Entry> entries;
    // The entries are copied because the earlier list may be shared with another node. With
    // {"Mute"} there and "Pin" added, the new list is {"Mute", "Pin"}. A name already in the list
    // gets a second entry and does not replace the first.
    if (auto earlier = QXMarkupAccessibilityActionList::fromValue(node.attributes.find("axCustomActions")))
        entries = earlier->entries();
    entries.push_back({std::move(name), actionRunning(std::move(perform))});
    return node.attribute("axCustomActions", MarkupValue(QXMarkupAccessibilityActionList::create(std::move(entries))));
}

AccessibilityCustomActions markupCustomActions(View& view)
{
    const auto* info = infoOf(view);
    auto list = info ? QXMarkupAccessibilityActionList::fromValue(info->objectForKey("axCustomActions")) : nullptr;
    if (!list)
        return {};
    AccessibilityCustomActions actions;
    for (const auto& entry : list->entries()) {
        // The view is held weakly, but the builder action strongly, so the action still works
        // after the node's list has been replaced. A view that no shared pointer owns gives an
        // empty weak pointer, and its actions then answer false.
        actions.push_back(AccessibilityCustomAction::create(
            entry.name, [weak = view.weak_from_this(), action = entry.action] {
                auto alive = weak.lock();
                if (!alive)
                    return false;
                // An entry without an action still counts as performed while the view lives.
                if (action)
                    action->performWithView(alive);
                return true;
            }));
    }
    return actions;
}

std::vector<std::shared_ptr<QXBuilderButtonView>> inaccessibleButtons(View& view)
{
    std::vector<std::shared_ptr<QXBuilderButtonView>> buttons;
    appendInaccessibleButtons(view, buttons);
    return buttons;
}

// The set is allocated once and never freed, so the reference stays valid even while static
// objects are destroyed at exit.
const std::set<std::string>& pressableRoles()
{
    static const auto& roles = *new const std::set<std::string>{platform::appkit::kAccessibilityButtonRole,
        platform::appkit::kAccessibilityCheckBoxRole, platform::appkit::kAccessibilityRadioButtonRole,
        platform::appkit::kAccessibilityPopUpButtonRole, platform::appkit::kAccessibilityMenuButtonRole,
        platform::appkit::kAccessibilityDisclosureTriangleRole};
    return roles;
}

// Offers names in a fixed order: for each walked child its press and then its own custom actions,
// and after all children the buttons that are no elements. A child's action thus wins over a later
// button of the same name.
std::optional<AccessibilityCustomActions> QXMarkupAccessibilityHostView::childActions() const
{
    OfferedActions offered;
    for (const auto& child : walkedChildren()) {
        if (pressableRoles().count(child->accessibilityRole())) {
            if (auto name = accessibilityActionName(*child))
                offered.add(pressByName(*name, child));
        }
        for (const auto& action : child->accessibilityCustomActions().value_or(AccessibilityCustomActions{}))
            offered.add(action);
    }
    for (const auto& button : inaccessibleButtons(const_cast<QXMarkupAccessibilityHostView&>(*this))) {
        // A label that is there but empty hides the tool tip on purpose.
        auto name = button->accessibilityLabel();
        // Only a missing label moves on to the tool tip, and only a missing tool tip to the help
        // text. An empty label stays as the name, and OfferedActions then drops it.
        if (!name)
            name = effectiveToolTip(*button);
        if (!name)
            name = button->accessibilityHelp();
        if (name)
            offered.add(pressByName(*name, button));
    }
    return offered.result();
}

// The markup's own actions come first, then those of the children: all of them in Contain mode,
// just the first child's in the other modes.
std::optional<AccessibilityCustomActions> QXMarkupAccessibilityHostView::resolvedCustomActions() const
{
    AccessibilityCustomActions actions = markupCustomActions(const_cast<QXMarkupAccessibilityHostView&>(*this));
    std::optional<AccessibilityCustomActions> base;
    if (mode() == Mode::Contain) {
        base = childActions();
    } else if (auto first = firstChild()) {
        base = first->accessibilityCustomActions();
    }
    // Names are not compared between the two groups. A markup "Mute" and a child's "Mute" both
    // stay, since OfferedActions saw only the children's.
    if (base)
        actions.insert(actions.end(), base->begin(), base->end());
    if (actions.empty())
        return std::nullopt;
    return actions;
}

// QXMarkupAccessibilityActions: the press and the named custom actions markup attaches to a node, a view's markup
// actions as platform custom actions, and the buttons a host offers that are no elements.
#pragma once

// Main thread. Every request makes new custom actions; their handlers hold
// their views weakly, so an action that outlives its view does nothing and
// answers false.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QXMarkupNode.h"
#include "platform/AppKit/AccessibilityObject.h"

namespace platform::appkit {
class View;
}
class QXBuilderButtonView;

using QXAccessibilityPerform = std::function<void(const std::shared_ptr<platform::appkit::View>& view)>;

// The node with "axPressAction" set to an action that runs `perform` with the view pressed.
QXMarkupNode accessibilityPressAction(const QXMarkupNode& node, QXAccessibilityPerform perform);
// The node with one more entry, last, in its "axCustomActions" list (a new
// list). Installs the custom-actions hook first (once per process).
QXMarkupNode accessibilityCustomAction(const QXMarkupNode& node, std::string name, QXAccessibilityPerform perform);

// One custom action per entry of the view's "axCustomActions" list, in
// order, names kept as they are; empty without a list.
platform::appkit::AccessibilityCustomActions markupCustomActions(platform::appkit::View& view);
// The enabled builder buttons below `view` that are no elements, in order,
// leaving out hidden, transparent and ignored subtrees and nested hosts.
std::vector<std::shared_ptr<QXBuilderButtonView>> inaccessibleButtons(platform::appkit::View& view);
// The roles whose elements a host offers to press by name.
const std::set<std::string>& pressableRoles();

// The custom action of the status item's list of notices: dismisses the
// notice while its container lives, nothing once it has gone. The container
// (an in-app notice's, with setDismissed()) lives in a later layer, hence the
// template; it does not tell of a dismissal it already had.
template<typename Container>
QXAccessibilityPerform dismissNoticeAction(std::weak_ptr<Container> container)
{
    return [container = std::move(container)](const std::shared_ptr<platform::appkit::View>&) {
        if (auto alive = container.lock())
            alive->setDismissed(true);
    };
}

// The press action of the advanced-options disclosure in a source's options
// popover: the class-wide setting of the source rows turned to the opposite of
// what the standard defaults hold. The row face (with the class-wide
// optionsAdvancedExpanded() and setOptionsAdvancedExpanded()) lives in a later
// layer, hence the template.
template<typename RowFace>
QXAccessibilityPerform toggleAdvancedOptionsAction()
{
    return [](const std::shared_ptr<platform::appkit::View>&) {
        RowFace::setOptionsAdvancedExpanded(!RowFace::optionsAdvancedExpanded());
    };
}

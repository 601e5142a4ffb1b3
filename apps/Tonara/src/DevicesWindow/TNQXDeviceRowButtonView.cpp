// TNQXDeviceRowButtonView: the click split between the eye toggle and the row's action, the device's menu, the
// VoiceOver focus and the hide action.
#include "TNQXDeviceRowButtonView.h"

#include <algorithm>

#include "DeviceRowContextMenu.h"
#include "MWVoiceOver.h"
#include "NSBackingMenu.h"
#include "QXElement.h"
#include "QXListAccessibilityRowView.h"
#include "TNMenuDelegate.h"
#include "TNQXDeviceHideToggleView.h"
#include "TNQXDeviceRowModel.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"

using platform::appkit::View;

namespace {

// Searches depth first in subview order: a child is tested before its own descendants, and the
// first match ends the search. A toggle that is hidden, itself or through an ancestor, does not
// match, but the search goes on below and after it. Null tells mouseDown to treat the click as an
// ordinary one.
std::shared_ptr<TNQXDeviceHideToggleView> visibleHideToggleBelow(const View& view)
{
    for (const auto& child : view.subviews()) {
        if (auto toggle = std::dynamic_pointer_cast<TNQXDeviceHideToggleView>(child); toggle && !toggle->isHiddenOrHasHiddenAncestor())
            return toggle;
        if (auto found = visibleHideToggleBelow(*child))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<platform::appkit::AccessibilityObject> TNQXDeviceRowButtonView::accessibilityFocusedUIElement() const
{
    if (auto row = enclosingListRow())
        return row;
    return std::const_pointer_cast<View>(std::static_pointer_cast<const View>(shared_from_this()));
}

std::shared_ptr<TNQXDeviceRowModel> TNQXDeviceRowButtonView::rowModel() const
{
    // The lookup wants a mutable view, hence the cast in this const method. No helper and a model
    // of another type both give null, which the callers take as having no device row to act on.
    const QXElement* helper = vlHelperMaybe(const_cast<TNQXDeviceRowButtonView&>(*this));
    return helper ? std::dynamic_pointer_cast<TNQXDeviceRowModel>(helper->model()) : nullptr;
}

std::shared_ptr<QXListAccessibilityRowView> TNQXDeviceRowButtonView::enclosingListRow() const
{
    // Starts at the view itself and climbs, so the nearest row wins when rows are nested.
    for (auto view = std::const_pointer_cast<View>(std::static_pointer_cast<const View>(shared_from_this())); view; view = view->superview())
        if (auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(view))
            return row;
    return nullptr;
}

bool TNQXDeviceRowButtonView::becomeFirstResponder()
{
    const bool became = QXBuilderActionButtonView::becomeFirstResponder();
    // Posted after the base class has accepted the focus, and for the row, the same element
    // accessibilityFocusedUIElement() names. Outside a list nothing is posted.
    if (became && MWIsVoiceOverActive())
        if (auto row = enclosingListRow())
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(row),
                platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
    return became;
}

void TNQXDeviceRowButtonView::mouseDown(const platform::appkit::Event& event)
{
    // Comes before both outcomes of a click, so a refused one neither flips the toggle nor reaches
    // the base class.
    if (!m_clickGuard.admits(event))
        return;
    if (auto row = rowModel()) {
        if (auto toggle = visibleHideToggleBelow(*this)) {
            // The event's location is in window coordinates, which a null source view stands for.
            // It has to be in the toggle's own coordinates to be compared with its bounds.
            const CGPoint inToggle = toggle->convertPointFromView(event.locationInWindow, nullptr);
            if (CGRectContainsPoint(toggle->bounds(), inToggle)) {
                // Returning here keeps the base class from running the row's action for the same
                // click.
                row->toggleHidden();
                return;
            }
        }
    }
    QXBuilderActionButtonView::mouseDown(event);
}

std::shared_ptr<platform::appkit::Menu> TNQXDeviceRowButtonView::menuForEvent(const platform::appkit::Event&)
{
    auto row = rowModel();
    if (!row)
        return nullptr;
    // The menu keeps its content closure, so a strong pointer in it would keep the row alive as
    // long as the menu.
    std::weak_ptr<TNQXDeviceRowModel> weak = row;
    auto menu = NSBackingMenu::create("", [weak] { return deviceRowContextMenuContent(weak); });
    // The member keeps the delegate of the latest menu alive; the next menu replaces it.
    m_menuDelegate = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(m_menuDelegate);
    // Items keep the enabled state they were given instead of AppKit working it out from targets
    // and actions.
    menu->setAutoenablesItems(false);
    // Fills the menu now, so that the check below sees the items it would open with.
    menu->rebuild();
    // An empty value still leaves the menu its placeholder separator.
    const auto& items = menu->items();
    // Null entries and separators do not count: a menu holding a lone separator is answered as no
    // menu, and rightMouseDown then falls back to the base class.
    if (std::none_of(items.begin(), items.end(), [](const auto& item) { return item && !item->isSeparatorItem(); }))
        return nullptr;
    // Noted after the last early return, so a request that yields no menu leaves the guard's time
    // as it was.
    m_clickGuard.noteMenuHandedOut();
    return menu;
}

void TNQXDeviceRowButtonView::rightMouseDown(const platform::appkit::Event& event)
{
    auto menu = menuForEvent(event);
    if (!menu) {
        QXBuilderActionButtonView::rightMouseDown(event);
        return;
    }
    // Held: a choice refreshes the row, which may take the button out of its tree while the menu is open.
    auto self = shared_from_this();
    // No item is named for positioning, so the menu itself is placed at the click, given in this
    // view's coordinates.
    platform::appkit::popUpMenuPositioningItem(menu, nullptr, convertPointFromView(event.locationInWindow, nullptr), self);
}

std::optional<platform::appkit::AccessibilityCustomActions> TNQXDeviceRowButtonView::accessibilityCustomActions() const
{
    auto inherited = QXBuilderActionButtonView::accessibilityCustomActions();
    auto row = rowModel();
    if (!row)
        return inherited;
    // The base class may answer nothing at all; starting from an empty list then still lets the
    // hide action be offered.
    platform::appkit::AccessibilityCustomActions actions = inherited.value_or(platform::appkit::AccessibilityCustomActions {});
    std::weak_ptr<TNQXDeviceRowModel> weak = row;
    // The title is fixed when the actions are asked for, the row looked up when the action runs.
    // Once the row is gone, false reports that nothing was done.
    actions.push_back(platform::appkit::AccessibilityCustomAction::create(row->hideActionTitle(), [weak] {
        auto held = weak.lock();
        if (held)
            held->toggleHidden();
        return held != nullptr;
    }));
    return actions;
}

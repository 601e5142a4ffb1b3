// TNQXContextMenuBuilderActionButtonView: the menu handed out, the stale click dropped, and the checked state read
// from the model without failing.
#include "TNQXContextMenuBuilderActionButtonView.h"

#include <algorithm>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuPopUp.h"

#include "QXElement.h"
#include "QXGestures.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::observation::AnyValue;
using platform::observation::Observable;

namespace {

// Gives a button two separate abilities: a context menu built from its helper's items, and a
// checkbox state for assistive technologies read from its model. menuForEvent records the items it
// offers, and the tag of the chosen one leads performAction back to its entry; handing out the
// menu also sets the click guard that mouseDown consults. Whether checkedKeyPath gives a path
// switches the accessibility methods between the base's answers and the checkbox ones.
// vlUpdateCustom compares the state with the one it last saw and announces a difference.
bool hasRegisteredKey(const Observable& object, const std::string& key)
{
    const auto keys = object.registeredKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// One step of a key path, taken only where the key is known to be there:
// an object's key must be registered, a dictionary's present. A step that
// cannot be taken gives an absent value, and no object's undefined-key
// handler is ever asked.
AnyValue stepInto(const AnyValue& value, const std::string& key)
{
    if (const Observable* object = QXObservableInValue(value))
        return hasRegisteredKey(*object, key) ? object->valueForKey(key) : AnyValue();
    return value.valueForKey(key);
}

} // namespace

std::shared_ptr<Menu> TNQXContextMenuBuilderActionButtonView::menuForEvent(const platform::appkit::Event&)
{
    auto* helper = vlHelperMaybe(*this);
    if (!helper || helper->contextMenu().empty())
        return nullptr;
    auto menu = Menu::create();
    // Tags index this list, so they are valid for the latest menu only; building another one gives
    // them new meanings.
    m_menuItems.clear();
    auto self = std::static_pointer_cast<platform::appkit::Responder>(shared_from_this());
    for (const auto& entry : helper->contextMenu()) {
        if (!entry)
            continue;
        if (entry->isSeparatorItem()) {
            menu->addItem(MenuItemObject::separatorItem());
            continue;
        }
        auto item = MenuItemObject::create(entry->title(), kChooseContextMenuItemAction);
        item->setRepresentedObject(entry->representedObject());
        // The tag is the index the entry is about to get, so it must be read before the push.
        // Separators and null entries take none: for Copy, a separator and Delete, the tags are 0
        // and 1, though Delete stands third in the menu.
        item->setTag(long(m_menuItems.size()));
        item->setTarget(self);
        m_menuItems.push_back(entry);
        menu->addItem(item);
    }
    m_clickGuard.noteMenuHandedOut();
    return menu;
}

void TNQXContextMenuBuilderActionButtonView::performAction(std::string_view, const platform::appkit::MenuItem& sender)
{
    if (sender.tag < 0 || size_t(sender.tag) >= m_menuItems.size())
        return;
    // Held: choosing may rebuild the helper's items, and the button's tree.
    auto self = shared_from_this();
    // The list holds its items weakly: one that was released after the menu was made no longer
    // locks, and choosing it does nothing. The lock also keeps the item alive while it performs.
    if (auto item = m_menuItems[size_t(sender.tag)].lock())
        item->perform();
}

void TNQXContextMenuBuilderActionButtonView::mouseDown(const platform::appkit::Event& event)
{
    // A click queued while the menu opened (the one that closed it, say) is not meant for the button.
    if (!m_clickGuard.admits(event))
        return;
    QXBuilderActionButtonView::mouseDown(event);
}

void TNQXContextMenuBuilderActionButtonView::rightMouseDown(const platform::appkit::Event& event)
{
    auto menu = menuForEvent(event);
    if (!menu) {
        QXBuilderActionButtonView::rightMouseDown(event);
        return;
    }
    // Held: a choice may take the button out of its tree while the menu is open.
    auto self = shared_from_this();
    // The event carries window coordinates; the null source view makes the conversion start from
    // the window.
    platform::appkit::popUpMenuPositioningItem(menu, nullptr, convertPointFromView(event.locationInWindow, nullptr), self);
}

std::optional<std::string> TNQXContextMenuBuilderActionButtonView::checkedKeyPath() const
{
    const auto& info = vlInfo();
    const auto* path = info ? info->objectForKey("axCheckedKeyPath") : nullptr;
    // A missing entry and one that is not a string come to the same: the button is no checkbox.
    if (!path || !path->string())
        return std::nullopt;
    return std::string(*path->string());
}

bool TNQXContextMenuBuilderActionButtonView::contextMenuIsChecked() const
{
    const auto keyPath = checkedKeyPath();
    // The cast only suits the parameter of vlHelperMaybe; the helper is read through a const
    // pointer.
    const auto* helper = vlHelperMaybe(const_cast<TNQXContextMenuBuilderActionButtonView&>(*this));
    if (!keyPath || !helper || !helper->model())
        return false;
    const Observable& model = *helper->model();
    size_t start = 0;
    size_t dot = keyPath->find('.');
    // Without a dot, find gives npos and this takes the whole path, and the loop below does not
    // run.
    const std::string first = keyPath->substr(0, dot);
    if (!hasRegisteredKey(model, first))
        return false;
    AnyValue value = model.valueForKey(first);
    // For "track.state.on" the first dot is at 5. The first round takes start 6 and dot 11, so
    // five characters, "state"; the second takes start 12, finds no dot and reads the rest, "on".
    // An absent value ends the walk early.
    while (dot != std::string::npos && value.isPresent()) {
        start = dot + 1;
        dot = keyPath->find('.', start);
        value = stepInto(value, keyPath->substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    }
    if (!value.isPresent())
        return false;
    const auto plist = QXPlistValue(value);
    // Text is refused here, not interpreted, so a string such as "true" reads as unchecked.
    if (!plist || !(plist->isNumber() || plist->isBoolean()))
        return false;
    return plist->boolValue().value_or(false);
}

std::string TNQXContextMenuBuilderActionButtonView::accessibilityRole() const
{
    if (checkedKeyPath())
        return platform::appkit::kAccessibilityCheckBoxRole;
    return QXBuilderActionButtonView::accessibilityRole();
}

std::optional<std::string> TNQXContextMenuBuilderActionButtonView::accessibilityRoleDescription() const
{
    if (!checkedKeyPath())
        return QXBuilderActionButtonView::accessibilityRoleDescription();
    if (helper().axRoleDescription())
        return QXBuilderActionButtonView::accessibilityRoleDescription();
    return std::string(kToggleButtonRoleDescription);
}

std::optional<TNQXContextMenuBuilderActionButtonView::Value> TNQXContextMenuBuilderActionButtonView::accessibilityValue() const
{
    if (checkedKeyPath())
        return Value(int64_t{contextMenuIsChecked() ? 1 : 0});
    return QXBuilderActionButtonView::accessibilityValue();
}

bool TNQXContextMenuBuilderActionButtonView::vlUpdateCustom()
{
    // The base updates first, so the state below is read after its changes.
    const bool changed = QXBuilderActionButtonView::vlUpdateCustom();
    if (!checkedKeyPath())
        return changed;
    const bool checked = contextMenuIsChecked();
    // The first update only stores the state, since there is nothing to compare with. Updates
    // reading false, true, true announce once, at the second.
    if (m_postedChecked && *m_postedChecked != checked)
        if (auto self = weak_from_this().lock())
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
                platform::appkit::kAccessibilityValueChangedNotification);
    m_postedChecked = checked;
    return changed;
}

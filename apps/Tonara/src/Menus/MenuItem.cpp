// MenuItem: the plain row it makes, its storage modifiers and readers.
#include "MenuItem.h"

#include "MenuItemActionHandler.h"
#include "MenuItemObjectStorage.h"
#include "MenuItemRules.h"
#include "MenuMarkupAdaptation.h"
#include "MenuSelectorTarget.h"
#include "QXMenuItemHostingRow.h"
#include "TNMenu.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Menu.h"

using platform::appkit::MenuItemObject;

// Turns a menu item value into a live menu item, plain or hosting a markup view. Modifiers write
// settings to the component's storage rather than to its fields; making the item reads them back,
// combines them with the fields, and puts the identity and the storage on the item, where
// menuItemOnEventHandler can find a callback later. Modifiers therefore have to run before the
// item is made. A stored selector takes precedence over the closure in the fields in both kinds of
// row.
MenuItemObjects MenuItem::makeMenuItems() const
{
    if (m_fields.qxMarkup)
        return makeHostedMenuItems();
    const MenuResolvedKeyEquivalent resolved = resolvedKeyEquivalent();
    auto item = TNNSMenuItem::create(m_fields.title, {}, resolved.key);
    setMenuItemID(*item, m_id);
    // A copy of the settings as they stand here; the state, visibility and enabling below come
    // from this one reading.
    const MenuComponentStorage storage = MenuStorage::read(*this);
    setMenuStorage(*item, storage);
    MenuStorage::registerItem(*item);
    item->setImage(m_fields.image);

    const auto* selector = menuStorageValue<MenuSelector>(storage, MenuStorageKey::selector);
    // With a selector stored the closure does not count: an unavailable selector and no submenu
    // disable the row even if m_fields.action is set. A submenu alone is enough to enable it.
    const bool actionable = (selector ? menuSelectorIsAvailable(storage, *selector) : bool(m_fields.action)) || bool(m_fields.subMenu);
    // Kept as a pointer because absent and false differ: a row with nothing stored is
    // highlightable, and just a stored false switches it off.
    const bool* highlightable = menuStorageValue<bool>(storage, MenuStorageKey::highlightable);
    const bool switchedOff = menuStorageIsTrue(storage, MenuStorageKey::isDisabled) || (highlightable && !*highlightable);
    item->setEnabled(actionable && !switchedOff);

    item->setHidden(menuStorageIsTrue(storage, MenuStorageKey::isHidden));
    item->setState(menuStorageIsTrue(storage, MenuStorageKey::isSelected) ? platform::appkit::MenuItemState::On
                                                                          : platform::appkit::MenuItemState::Off);
    item->setIndentationLevel(m_fields.indent);
    item->setAlternate(menuStorageIsTrue(storage, MenuStorageKey::isAlternate));
    item->setKeyEquivalentModifierMask(resolved.modifierMask);
    item->setKeyEquivalent(resolved.key);

    if (selector) {
        // May be null when no target is stored or it has gone; AppKit then looks for one along the
        // responder chain.
        item->setTarget(selectorTarget());
        item->setAction(selector->name);
    } else if (item->isEnabled()) {
        item->setTarget(MenuItemActionHandler::shared());
    }
    // Attached even when it turns out empty, unlike in the hosted row.
    if (m_fields.subMenu)
        item->setSubmenu(TNMenu::makeBackingMenu({}, m_fields.subMenu));
    // A plain row with a submenu never gets an action of its own.
    if (!selector)
        MenuItemActionHandler::shared()->setAction(m_fields.action, *item, false);
    return {item};
}

// Makes the row whose face is a markup view. It follows the plain row's steps, but the item gets
// no title, and the view is told whether there is an action and which columns to show.
MenuItemObjects MenuItem::makeHostedMenuItems() const
{
    // Adapted on a copy, so m_fields keeps the markup as given and a later call starts from it
    // again.
    QXMarkupView markup = *m_fields.qxMarkup;
    markup.root = adaptMarkupForMenu(markup.root);
    const MenuResolvedKeyEquivalent resolved = resolvedKeyEquivalent();
    const MenuComponentStorage read = MenuStorage::read(*this);
    const bool hasAction = menuStorageHasSelector(read) ? menuStorageSelectorIsAvailable(read) : bool(m_fields.action);

    auto item = HostingViewItem::create({}, {}, resolved.key);
    setMenuItemID(*item, m_id);
    const MenuComponentStorage storage = MenuStorage::read(*this);
    setMenuStorage(*item, storage);
    MenuStorage::registerItem(*item);
    item->setImage(m_fields.image);
    item->setState(menuStorageIsTrue(storage, MenuStorageKey::isSelected) ? platform::appkit::MenuItemState::On
                                                                          : platform::appkit::MenuItemState::Off);
    const bool* highlightable = menuStorageValue<bool>(storage, MenuStorageKey::highlightable);
    // Any one of a submenu, an action or direct interaction lets the row be enabled. A row with
    // controls of its own but no action thus stays enabled unless its storage switches it off; a
    // bare label is disabled whatever the storage says.
    if (!m_fields.subMenu && !hasAction && !m_fields.allowsDirectInteraction)
        item->setEnabled(false);
    else
        item->setEnabled(!(menuStorageIsTrue(storage, MenuStorageKey::isDisabled) || (highlightable && !*highlightable)));
    item->setHidden(menuStorageIsTrue(storage, MenuStorageKey::isHidden));
    item->setAlternate(menuStorageIsTrue(storage, MenuStorageKey::isAlternate));
    item->setIndentationLevel(m_fields.indent);
    item->setKeyEquivalentModifierMask(resolved.modifierMask);

    const auto* selector = menuStorageValue<MenuSelector>(storage, MenuStorageKey::selector);
    if (selector) {
        item->setTarget(selectorTarget());
        item->setAction(selector->name);
    }
    if (m_fields.subMenu) {
        // An empty submenu would show an arrow to nothing.
        auto submenu = TNMenu::makeBackingMenu({}, m_fields.subMenu);
        if (submenu->numberOfItems() > 0)
            item->setSubmenu(std::move(submenu));
    }
    // Created after the state, enabled flag and submenu are set, so the item handed to the row
    // already carries them.
    item->setView(QXMenuItemHostingRow::create(item, markup, hasAction, menuStorageShowsStateColumn(storage),
        menuStorageShowsKeyEquivalentColumn(storage)));
    // The last argument says whether there is a closure at all; the plain row passes false.
    if (!selector)
        MenuItemActionHandler::shared()->setAction(m_fields.action, *item, bool(m_fields.action));
    return {item};
}

// The value goes to the storage, not into the returned copy, so the item it is called on changes
// too.
MenuItem MenuItem::storing(MenuStorageKey key, std::any value, platform::SourceLocation where) const
{
    storeInStorage(key, std::move(value), where);
    return *this;
}

MenuItem MenuItem::modifierFlags(std::optional<platform::appkit::EventModifierFlags> flags,
    platform::SourceLocation where) const
{
    // No flags removes the setting, leaving the choice to MenuResolvedKeyEquivalent::resolve; an
    // empty set of flags is a value and is stored.
    if (!flags) {
        removeFromStorage(MenuStorageKey::modifierFlags, where);
        return *this;
    }
    return storing(MenuStorageKey::modifierFlags, *flags, where);
}

MenuItem MenuItem::isAlternate(bool alternate, platform::SourceLocation where) const
{
    return storing(MenuStorageKey::isAlternate, alternate, where);
}

MenuItem MenuItem::action(std::string selector, std::weak_ptr<platform::appkit::Responder> target,
    platform::SourceLocation where) const
{
    storeInStorage(MenuStorageKey::selector, MenuSelector {std::move(selector)}, where);
    // Clears the target of an earlier call: action("a", t) followed by action("b", {}) must not
    // send b to t.
    if (target.expired())
        removeFromStorage(MenuStorageKey::selectorTarget, where);
    else
        storeInStorage(MenuStorageKey::selectorTarget, std::make_shared<MenuSelectorTarget>(std::move(target)), where);
    return *this;
}

// An empty callback is stored as it is, and menuItemOnEventHandler then returns an empty one, the
// same as when nothing is stored.
MenuItem MenuItem::onEvent(MenuEventCallback callback, platform::SourceLocation where) const
{
    return storing(MenuStorageKey::onEvent, std::move(callback), where);
}

MenuItem MenuItem::onOpen(MenuCallback callback, platform::SourceLocation where) const
{
    // Removed rather than stored empty, so a callback found under this key can be called.
    if (!callback) {
        removeFromStorage(MenuStorageKey::onOpen, where);
        return *this;
    }
    return storing(MenuStorageKey::onOpen, std::move(callback), where);
}

MenuItem MenuItem::onClose(MenuCallback callback, platform::SourceLocation where) const
{
    if (!callback) {
        removeFromStorage(MenuStorageKey::onClose, where);
        return *this;
    }
    return storing(MenuStorageKey::onClose, std::move(callback), where);
}

std::shared_ptr<platform::appkit::Responder> MenuItem::selectorTarget() const
{
    const MenuComponentStorage storage = MenuStorage::read(*this);
    const auto* holder = menuStorageValue<std::shared_ptr<MenuSelectorTarget>>(storage, MenuStorageKey::selectorTarget);
    // Two cases give null before the target is asked: nothing stored under the key, and a stored
    // holder that is itself null.
    return holder && *holder ? (*holder)->value() : nullptr;
}

MenuEventCallback menuItemOnEventHandler(MenuItemObject& item)
{
    const MenuComponentStorage storage = MenuStorage::readForItem(item);
    const auto* callback = menuStorageValue<MenuEventCallback>(storage, MenuStorageKey::onEvent);
    // Returned by value, since the pointer leads into the local copy of the storage and would
    // dangle after the return.
    return callback ? *callback : MenuEventCallback {};
}

MenuResolvedKeyEquivalent MenuItem::resolvedKeyEquivalent() const
{
    // Must stay a named local: flags points into it until resolve has been given its own copy.
    const MenuComponentStorage storage = MenuStorage::read(*this);
    const auto* flags = menuStorageValue<platform::appkit::EventModifierFlags>(storage, MenuStorageKey::modifierFlags);
    return MenuResolvedKeyEquivalent::resolve(keyEquivalentString(),
        flags ? std::optional<platform::appkit::EventModifierFlags>(*flags) : std::nullopt);
}

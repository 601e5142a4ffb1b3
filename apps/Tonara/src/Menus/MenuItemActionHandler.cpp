// MenuItemActionHandler: registration, performing, and the entries kept by item.
#include "MenuItemActionHandler.h"

#include "TNMenuDelegate.h"
#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Task.h"

namespace {

using platform::appkit::MenuItemObject;

// Keeps the asynchronous action of each menu item in one map and starts it when the item is
// chosen. setAction points the item at the shared handler and stores an entry; a choice comes back
// through performAction and menuItemAction to performActionFor, which looks the entry up and hands
// it to runOnMainActor. The coroutine takes its entry by value, so the action outlives an erased
// map entry or a released item. Items without an entry have their selector sent instead.
platform::concurrency::Async<void> runOnMainActor(std::shared_ptr<MenuItemActionHandler::MenuAction> entry)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_await entry->action()();
}

} // namespace

const std::shared_ptr<MenuItemActionHandler>& MenuItemActionHandler::shared()
{
    // The pointer is allocated once and never deleted, so item teardown during process exit still
    // finds a live handler.
    static const auto& handler = *new std::shared_ptr<MenuItemActionHandler>(std::make_shared<MenuItemActionHandler>());
    return handler;
}

void MenuItemActionHandler::setAction(MenuItemAction action, MenuItemObject& item, bool allowingSubmenuRowAction)
{
    if (!action)
        return;
    // The enabled state and submenu are read at this moment only, so both must be settled before
    // the call; an item enabled later has no entry until setAction runs again.
    if (!(allowingSubmenuRowAction || !item.hasSubmenu()) || !item.isEnabled())
        return;
    if (!item.target())
        item.setTarget(shared());
    item.setAction(kMenuItemActionSelector);
    // Entries of items that died without removeAction are swept here and nowhere else; until then
    // they stay in the map and actionCount skips them.
    std::erase_if(m_actions, [](const auto& entry) { return entry.second.item.expired(); });
    m_actions.insert_or_assign(&item, Entry {item.weak_from_this(), std::make_shared<MenuAction>(std::move(action))});
}

bool MenuItemActionHandler::performActionFor(MenuItemObject& item, bool allowingSubmenuRowAction)
{
    if (!item.isEnabled() || (item.hasSubmenu() && !allowingSubmenuRowAction))
        return false;
    // Held: closing the menu may let go of the item.
    auto held = item.shared_from_this();
    TNMenuDelegate::setHighlightedItem(nullptr);
    if (auto menu = item.menu())
        menu->cancelTracking();
    if (auto entry = entryFor(item)) {
        // Later, never inside the menu's tracking: the menu is closed when it starts.
        (void)platform::concurrency::runTask(runOnMainActor, std::move(entry));
        return true;
    }
    // A row that still points at this handler but has no entry must not be sent: the send would
    // come back through performAction to this same function, again without an entry, and never
    // end.
    if (item.action().empty() || isStaleRow(item))
        return false;
    return platform::appkit::sendAction(item.action(), item.target(), item.sender());
}

void MenuItemActionHandler::menuItemAction(MenuItemObject& item)
{
    (void)performActionFor(item, false);
}

void MenuItemActionHandler::updateActionFrom(const MenuItemObject& oldItem, MenuItemObject& newItem)
{
    // Both items then share one MenuAction, and the old item keeps its own entry until it is
    // removed or swept.
    if (auto entry = entryFor(oldItem))
        m_actions.insert_or_assign(&newItem, Entry {newItem.weak_from_this(), std::move(entry)});
    else
        m_actions.erase(&newItem);
}

bool MenuItemActionHandler::hasActionFor(const MenuItemObject& item) const
{
    return entryFor(item) != nullptr;
}

bool MenuItemActionHandler::hasParentActionAlongsideSubmenuFor(const MenuItemObject& item) const
{
    if (hasActionFor(item))
        return true;
    if (item.action().empty() || item.action() == kSubmenuActionSelector)
        return false;
    return !isStaleRow(item);
}

void MenuItemActionHandler::removeAction(MenuItemObject& item)
{
    item.setAction({});
    // By address alone: this runs from the item's own teardown too, when its weak key has expired.
    m_actions.erase(&item);
}

std::size_t MenuItemActionHandler::actionCount() const
{
    std::size_t live = 0;
    for (const auto& entry : m_actions)
        live += entry.second.item.expired() ? 0 : 1;
    return live;
}

bool MenuItemActionHandler::respondsToAction(std::string_view action) const
{
    return action == kMenuItemActionSelector;
}

void MenuItemActionHandler::performAction(std::string_view action, const platform::appkit::MenuItem& sender)
{
    if (action != kMenuItemActionSelector)
        return;
    if (auto item = sender.item.lock())
        menuItemAction(*item);
}

std::shared_ptr<MenuItemActionHandler::MenuAction> MenuItemActionHandler::entryFor(const MenuItemObject& item) const
{
    auto found = m_actions.find(&item);
    // If an item dies and a new one is allocated at its address, find() returns the dead item's
    // entry; its weak pointer locks to null, which differs from &item, so the new item does not
    // inherit the action.
    if (found == m_actions.end() || found->second.item.lock().get() != &item)
        return nullptr;
    return found->second.action;
}

bool MenuItemActionHandler::isStaleRow(const MenuItemObject& item) const
{
    return item.target().get() == this && item.action() == kMenuItemActionSelector;
}

// MenuItemActionHandler: the asynchronous actions of menu items, run on the main actor once their menu has closed.
#pragma once

// One handler for the process. It becomes the target of items whose value
// has an action, with the selector "menuItemAction:", and keeps each item's
// action by the item, weakly: an entry goes with its item. Performing an
// item closes its menu first; the action runs later, as a main-actor task.
// An item that sends a classic action by selector has it sent through the
// responder chain instead. Main thread.
//
//     MenuItemActionHandler::shared()->setAction(action, *item, false);
//     bool started = MenuItemActionHandler::shared()->performActionFor(*item, false);

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "MenuItem.h"
#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Responder.h"

namespace platform::appkit {
class MenuItemObject;
}

inline constexpr const char* kMenuItemActionSelector = "menuItemAction:";
inline constexpr const char* kSubmenuActionSelector = "submenuAction:";

class MenuItemActionHandler : public platform::appkit::Responder, public platform::appkit::ActionResponder {
public:
    class MenuAction {
    public:
        explicit MenuAction(MenuItemAction action) : m_action(std::move(action)) { }
        const MenuItemAction& action() const { return m_action; }

    private:
        MenuItemAction m_action;
    };

    static const std::shared_ptr<MenuItemActionHandler>& shared();

    // Nothing without an action, for a disabled item, or for an item with a
    // submenu unless `allowingSubmenuRowAction`. Otherwise the handler becomes
    // the item's target (unless it has one) and keeps the action for it.
    void setAction(MenuItemAction action, platform::appkit::MenuItemObject& item, bool allowingSubmenuRowAction);
    // False, leaving the menu open, for a disabled item or a submenu row
    // without the flag. Otherwise the menu closes, then: an entry's action
    // starts as a main-actor task (true); a stale entry or no action gives
    // false; a classic action is sent, with its answer.
    bool performActionFor(platform::appkit::MenuItemObject& item, bool allowingSubmenuRowAction);
    // What choosing the item in its menu does.
    void menuItemAction(platform::appkit::MenuItemObject& item);
    // The new item takes the old one's entry, or loses its own when the old has none.
    void updateActionFrom(const platform::appkit::MenuItemObject& oldItem, platform::appkit::MenuItemObject& newItem);
    bool hasActionFor(const platform::appkit::MenuItemObject& item) const;
    // Whether a row with a submenu does something of its own when chosen.
    bool hasParentActionAlongsideSubmenuFor(const platform::appkit::MenuItemObject& item) const;
    // Clears the item's action and its entry.
    void removeAction(platform::appkit::MenuItemObject& item);
    // Entries whose items live.
    std::size_t actionCount() const;

    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, const platform::appkit::MenuItem& sender) override;

private:
    struct Entry {
        std::weak_ptr<platform::appkit::MenuItemObject> item;
        std::shared_ptr<MenuAction> action;
    };

    std::shared_ptr<MenuAction> entryFor(const platform::appkit::MenuItemObject& item) const;
    bool isStaleRow(const platform::appkit::MenuItemObject& item) const;

    // By address, checked against the weak key: an address a dead item leaves may come back.
    std::unordered_map<const platform::appkit::MenuItemObject*, Entry> m_actions;
};

// NSBackingMenu: the live menu of a menu value: built at its first open, rebuilt in place by identity, cleaned up to its placeholder.
#pragma once

// The menu keeps the block that gives its value and evaluates it anew at
// each build. A build reconciles the items it makes with the items present:
// an item whose identity is unchanged is updated in place (the object, its
// place and its view stay), a vanished one is removed and torn down 0.01 s
// later, a new one is inserted at its position. A present item that lost its
// identity still stands for the new item at its place when the two are
// equivalent for reuse (both separators, or viewless titled rows alike in
// every compared field); one kept so for an identity another present item
// carries itself is removed. Kept items never move: a value that reorders
// them shows the old order. The column flags of the menu's environment only
// go from off to on between clean-ups, and a build that turned one on
// restamps every item's environment. Clean-up empties the menu back to its
// single placeholder separator with a fresh environment. (The platform's
// name has a leading underscore, which C++ keeps for itself.) Main thread.
//
//     auto menu = TNMenu::makeBackingMenu("Output", [] { return MenuGroup::build({...}); });
//     menu->rebuild();        // the value's items, reconciled with those present
//     menu->cleanup();        // one separator again

#include <memory>
#include <optional>
#include <string>

#include "MenuItem.h"
#include "MenuRebuilding.h"
#include "MenuViewEnvironment.h"
#include "platform/AppKit/Menu.h"

class NSBackingMenu : public platform::appkit::Menu, public MenuRebuilding {
public:
    static std::shared_ptr<NSBackingMenu> create(std::string title, MenuContent content);

    const MenuContent& content() const { return m_content; }
    // Made on first use, bound to this menu.
    MenuViewEnvironment& environemnt();

    void rebuild() override;
    void rebuildCoealesced() override;
    // Cancels a pending rebuild, removes every item (each torn down later),
    // drops the storage of what this menu built, takes a fresh environment
    // and the placeholder back.
    void cleanup();

    // Each removed item's teardown follows 0.01 s later, once however often it is asked.
    void removeItemAtIndex(int index) override;
    void removeAllItems() override;

private:
    NSBackingMenu(std::string title, MenuContent content);

    void buildMenu(MenuViewEnvironment& environment);
    void restampColumns(MenuViewEnvironment& environment);

    MenuContent m_content;
    std::optional<MenuViewEnvironment> m_environment;
};

// For every menu, backing or not.
// Nothing for a menu that does not build from a value.
void rebuild(platform::appkit::Menu& menu);
// The menu, then its supermenus: innermost first.
void rebuildAll(platform::appkit::Menu& menu);
// The width layout at once, one rebuild 0.1 s later however many requests come meanwhile.
void rebuildCoealesced(platform::appkit::Menu& menu);
// Widens the menu to its widest hosted row, never narrowing it.
void layout(platform::appkit::Menu& menu);

// The new item `made` may be stood for by the present item `present`.
bool isEquivalentForReuse(const platform::appkit::MenuItemObject& made, platform::appkit::MenuItemObject& present);
// `existing` takes what the build made for its identity; `made` is left without its submenu and view.
void updateMenuItem(platform::appkit::MenuItemObject& existing, platform::appkit::MenuItemObject& made);

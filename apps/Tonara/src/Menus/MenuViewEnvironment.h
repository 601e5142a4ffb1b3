// MenuViewEnvironment: where a menu's build pass stands: its menu, the scope being evaluated, the column flags raised and the state kept across rebuilds.
#pragma once

// A value. One environment is current for the whole process: the build pass
// of a backing menu makes the menu's own current while it evaluates the
// menu's value, and child scopes replace it for the length of one body
// (MenuView::resolvedBody). Copies share `storage`, the dictionary where
// MenuState values outlive rebuilds. Process-wide, unlocked: main thread
// only.
//
//     MenuViewEnvironment::current() = MenuViewEnvironment(menu);
//     auto group = MenuGroup::build({a, b});     // a at "/0/0", b at "/0/1"

#include <any>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/UUID.h"

namespace platform::appkit {
class Menu;
}

struct MenuViewEnvironment {
    explicit MenuViewEnvironment(std::weak_ptr<platform::appkit::Menu> menu = {}, bool isDisabled = false);

    // The menu being built.
    std::weak_ptr<platform::appkit::Menu> weakMenu;
    bool isDisabled = false;
    std::unordered_set<platform::combine::AnyCancellable> cancellable;
    // The index the next component of the current scope takes.
    int componentID = 0;
    // The current scope's place in the component tree: "/0/2", "/0/#<hash>".
    std::string scopePath;
    platform::foundation::UUID buildUUID;
    bool stateColumnShowing = false;
    bool keyEquivalentShowing = false;
    double minimumWidth = 0;
    double minimumTitleWidth = 0;
    std::shared_ptr<std::map<std::string, std::any>> storage;
    // 0 at the top level of a pass.
    int buildDepth = 0;

    static MenuViewEnvironment& current();
    // Makes a copy of `environment` current with the next component index;
    // back at the top level, a purge of unregistered storage follows on the
    // main queue, after the pass under way.
    static void setCurrent(const MenuViewEnvironment& environment);
    // A backing menu titled "NONE" with an empty group: the menu of an environment whose own has gone.
    static const std::shared_ptr<platform::appkit::Menu>& placeholderMenu();

    // The menu, or the placeholder menu when it has gone.
    std::shared_ptr<platform::appkit::Menu> menu() const;
    // Ask the menu to rebuild, at once or coalesced, only while a menu
    // delegate of ours reports it open; a closed menu shows the change at
    // its next build.
    void rebuild() const;
    void rebuildCoalesced() const;

    // "MenuViewEnvironment: menu=<address in decimal> <build UUID> keyEquivalentShowing=<b> stateColumnShowing=<b>"
    std::string debugDescription() const;
};

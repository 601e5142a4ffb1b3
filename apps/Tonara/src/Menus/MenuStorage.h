// MenuStorage: the storage of every menu component by identity, the live items that carry each identity, and purging.
#pragma once

// A component's storage is created by its first read, seeded with the
// environment current then; a placeholder identity reads as empty storage
// and stores nothing, and writing for one is a fault of the caller that
// stops the process. The registry knows which live items carry each
// identity (by object identity, holding none of them): the storage of an
// identity leaves with its last item, one main-queue turn after that item's
// teardown, and the purge after each top-level build step drops the storage
// of every identity no live item carries. Process-wide, unlocked: main
// thread only.
//
//     auto storage = MenuStorage::read(item);          // created when new
//     storage[MenuStorageKey::isSelected] = true;
//     MenuStorage::write(std::move(storage), item.mID());

#include <unordered_map>
#include <unordered_set>

#include "MenuComponentStorage.h"
#include "MenuIdentity.h"
#include "platform/Foundation/Check.h"

namespace platform::appkit {
class MenuItemObject;
}
class MenuView;

class MenuStorage {
public:
    using Values = std::unordered_map<MenuIdentity, MenuComponentStorage>;
    using Registry = std::unordered_map<MenuIdentity, std::unordered_set<const platform::appkit::MenuItemObject*>>;

    static Values& values();
    static Registry& registry();

    // The view's storage under its identity (readForView).
    static MenuComponentStorage read(const MenuView& view);
    static MenuComponentStorage readByID(const MenuIdentity& identity);
    // Under the item's identity, as its mID gives it.
    static MenuComponentStorage readForItem(platform::appkit::MenuItemObject& item);
    // Replaces what is stored under `identity`, with `mID` set to it. A
    // placeholder identity stops the process with "Fatal error".
    static void write(MenuComponentStorage storage, const MenuIdentity& identity,
        platform::SourceLocation where = platform::SourceLocation::current());

    // The item, under its identity.
    static void registerItem(platform::appkit::MenuItemObject& item);
    // When it was the identity's last item, the identity's storage goes too.
    static void unregister(const platform::appkit::MenuItemObject* item, const MenuIdentity& identity);
    // Takes the item's identity now and unregisters it on the main queue's
    // next turn; safe from the item's own teardown.
    static void unregisterLater(platform::appkit::MenuItemObject& item);
    // Drops the storage of every identity the registry has no entry for.
    static void purgeUnregistered();

    // Whether the component's row can take the highlight (stored under `highlightable`).
    static void setHighlightable(const MenuView& view, bool highlightable,
        platform::SourceLocation where = platform::SourceLocation::current());
};

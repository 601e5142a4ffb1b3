// MenuStorage: reads that create, writes that replace, the registry of live items and the purges.
#include "MenuStorage.h"

#include "MenuItemObjectStorage.h"
#include "MenuView.h"
#include "MenuViewEnvironment.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/Dispatch/Queue.h"

// Keeps component storage in one process-wide map and the live items behind each identity in
// another. Reads hand out copies, so a change counts only once it is written back. Items register
// under their identity, and when the last one unregisters, the storage goes with it. A purge drops
// storage that no registered item backs.
MenuStorage::Values& MenuStorage::values()
{
    static auto& values = *new Values;
    return values;
}

// Holds bare addresses used only for comparison, so registering does not keep an item alive.
MenuStorage::Registry& MenuStorage::registry()
{
    static auto& registry = *new Registry;
    return registry;
}

MenuComponentStorage MenuStorage::read(const MenuView& view)
{
    return readByID(view.mID());
}

// The first read of a new identity also stores the seed, so later reads see the environment
// current at that first read, not the one current when they run.
MenuComponentStorage MenuStorage::readByID(const MenuIdentity& identity)
{
    if (identity.isPlaceholder())
        return {};
    auto found = values().find(identity);
    if (found != values().end())
        return found->second;
    MenuComponentStorage storage {
        {MenuStorageKey::enviroment, MenuViewEnvironment::current()},
        {MenuStorageKey::mID, identity},
    };
    values().emplace(identity, storage);
    return storage;
}

MenuComponentStorage MenuStorage::readForItem(platform::appkit::MenuItemObject& item)
{
    return readByID(menuItemID(item));
}

// The whole storage is replaced, not merged: keys missing from the one passed in are lost. Read
// first, change the copy, then write.
void MenuStorage::write(MenuComponentStorage storage, const MenuIdentity& identity, platform::SourceLocation where)
{
    // Only a programming fault gets here: a modifier on a component without an identity of its own.
    if (identity.isPlaceholder())
        platform::fail("Fatal error", where);
    // Overwrites any identity carried in, so storage copied from another component cannot keep the
    // old one.
    storage[MenuStorageKey::mID] = identity;
    values().insert_or_assign(identity, std::move(storage));
}

void MenuStorage::registerItem(platform::appkit::MenuItemObject& item)
{
    registry()[menuItemID(item)].insert(&item);
}

void MenuStorage::unregister(const platform::appkit::MenuItemObject* item, const MenuIdentity& identity)
{
    auto found = registry().find(identity);
    if (found == registry().end())
        return;
    found->second.erase(item);
    // Other items still carry this identity, as when two rows share one, so its storage must stay.
    if (!found->second.empty())
        return;
    registry().erase(found);
    values().erase(identity);
}

void MenuStorage::unregisterLater(platform::appkit::MenuItemObject& item)
{
    // Only the address goes along: the item may be gone by the time this runs.
    const platform::appkit::MenuItemObject* address = &item;
    // The identity is read now, while the item still exists, and captured by value; the queued
    // block never touches the item.
    platform::dispatch::Queue::main()->async([address, identity = menuItemID(item)] {
        MenuStorage::unregister(address, identity);
    });
}

void MenuStorage::purgeUnregistered()
{
    // Storage written for a component whose items are not yet registered goes too, so this must
    // run after registration.
    std::erase_if(values(), [](const auto& entry) { return !registry().contains(entry.first); });
}

void MenuStorage::setHighlightable(const MenuView& view, bool highlightable, platform::SourceLocation where)
{
    view.storeInStorage(MenuStorageKey::highlightable, highlightable, where);
}

// The storage a built menu item carries with it, and the item's identity kept there.
#pragma once

// Every item the menu builder makes carries a copy of its component's
// storage, attached to the item; an item without one reads as empty. Its
// `mID` is the item's identity: an item that has none is given a fresh UUID
// (and registered) when its identity is first asked. Main thread.
//
//     setMenuItemID(*item, "speakers");    // stored and registered
//     menuStorage(*item)[MenuStorageKey::keyEquivalent];

#include "MenuComponentStorage.h"
#include "MenuIdentity.h"

namespace platform::appkit {
class MenuItemObject;
}

MenuComponentStorage menuStorage(const platform::appkit::MenuItemObject& item);
void setMenuStorage(platform::appkit::MenuItemObject& item, MenuComponentStorage storage);
MenuIdentity menuItemID(platform::appkit::MenuItemObject& item);
void setMenuItemID(platform::appkit::MenuItemObject& item, const MenuIdentity& identity);

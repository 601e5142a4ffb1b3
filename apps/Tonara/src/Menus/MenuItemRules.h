// The rules a menu row's action and columns follow, read from a component's storage: of a value being built, or
// of the built item that carries it.
#pragma once

// A stored selector can act when no target is stored, or the stored target
// lives and answers it. The columns: a stored flag decides; else a
// selection shows the state column and a stored key-equivalent text the
// key column; else the flags of the item's environment (stored with it,
// else the current one). Main thread.

#include "MenuComponentStorage.h"
#include "MenuSelectorTarget.h"

namespace platform::appkit {
class MenuItemObject;
}

bool menuSelectorIsAvailable(const MenuComponentStorage& storage, const MenuSelector& selector);
bool menuStorageHasSelector(const MenuComponentStorage& storage);
bool menuStorageSelectorIsAvailable(const MenuComponentStorage& storage);
bool menuStorageShowsStateColumn(const MenuComponentStorage& storage);
bool menuStorageShowsKeyEquivalentColumn(const MenuComponentStorage& storage);

// The same rules on a built item's storage.
bool menuItemHasSelector(platform::appkit::MenuItemObject& item);
bool menuItemSelectorIsAvailable(platform::appkit::MenuItemObject& item);
bool menuItemShowsStateColumn(platform::appkit::MenuItemObject& item);
bool menuItemShowsKeyEquivalentColumn(platform::appkit::MenuItemObject& item);

// The storage a built menu item carries, as an associated object, and its identity.
#include "MenuItemObjectStorage.h"

#include <memory>

#include "MenuStorage.h"
#include "platform/AppKit/MenuItemObject.h"

namespace {

// Attaches a component's storage to a menu item and keeps the item's identity inside it. Only the
// address of this constant matters as the key, not its value. Reading gives a copy, so a change
// must be written back with setMenuStorage, and the identity functions register the item only
// after that.
const char kMenuStorageKey = 0;

} // namespace

MenuComponentStorage menuStorage(const platform::appkit::MenuItemObject& item)
{
    // The cast is unchecked; it holds because setMenuStorage is the one writer under this
    // file-private key and stores this type.
    auto stored = std::static_pointer_cast<MenuComponentStorage>(item.associatedObject(&kMenuStorageKey));
    return stored ? *stored : MenuComponentStorage {};
}

void setMenuStorage(platform::appkit::MenuItemObject& item, MenuComponentStorage storage)
{
    item.setAssociatedObject(&kMenuStorageKey, std::make_shared<MenuComponentStorage>(std::move(storage)));
}

MenuIdentity menuItemID(platform::appkit::MenuItemObject& item)
{
    MenuComponentStorage storage = menuStorage(item);
    if (const auto* identity = menuStorageValue<MenuIdentity>(storage, MenuStorageKey::mID))
        return *identity;
    MenuIdentity identity = MenuIdentity::fresh();
    storage[MenuStorageKey::mID] = identity;
    setMenuStorage(item, std::move(storage));
    MenuStorage::registerItem(item);
    return identity;
}

void setMenuItemID(platform::appkit::MenuItemObject& item, const MenuIdentity& identity)
{
    MenuComponentStorage storage = menuStorage(item);
    storage[MenuStorageKey::mID] = identity;
    setMenuStorage(item, std::move(storage));
    MenuStorage::registerItem(item);
}

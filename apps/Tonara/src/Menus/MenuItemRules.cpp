// The rules of a row's action and columns over its storage.
#include "MenuItemRules.h"

#include <memory>
#include <string>

#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "platform/AppKit/ActionSending.h"
#include "platform/AppKit/Responder.h"

namespace {

// Answers whether a row's selector can act and which columns the row shows, from its storage
// alone. The menuStorage functions hold the rules; the menuItem functions read a built item's
// storage and pass it to them, so a value being built and a finished item get the same answer. The
// column rules go from the most specific source to the most general and stop at the first that
// decides, with storedEnvironment last.
MenuViewEnvironment storedEnvironment(const MenuComponentStorage& storage)
{
    const auto* stored = menuStorageValue<MenuViewEnvironment>(storage, MenuStorageKey::enviroment);
    return stored ? *stored : MenuViewEnvironment::current();
}

} // namespace

bool menuSelectorIsAvailable(const MenuComponentStorage& storage, const MenuSelector& selector)
{
    auto found = storage.find(MenuStorageKey::selectorTarget);
    // No stored target differs from a stored target that has gone: the first leaves the selector
    // available, the second makes it unavailable.
    if (found == storage.end())
        return true;
    // The pointer form of any_cast gives null for another type instead of throwing. A mistyped
    // value, an empty holder and a dead target thus all end as a null responder, and so as false.
    const auto* holder = std::any_cast<std::shared_ptr<MenuSelectorTarget>>(&found->second);
    auto target = holder && *holder ? (*holder)->value() : nullptr;
    auto* responder = dynamic_cast<platform::appkit::ActionResponder*>(target.get());
    return responder && responder->respondsToAction(selector.name);
}

bool menuStorageHasSelector(const MenuComponentStorage& storage)
{
    return menuStorageValue<MenuSelector>(storage, MenuStorageKey::selector) != nullptr;
}

bool menuStorageSelectorIsAvailable(const MenuComponentStorage& storage)
{
    const auto* selector = menuStorageValue<MenuSelector>(storage, MenuStorageKey::selector);
    return selector && menuSelectorIsAvailable(storage, *selector);
}

bool menuStorageShowsStateColumn(const MenuComponentStorage& storage)
{
    // A stored false is an answer too: with showStateColumn false and isSelected true, the column
    // stays off.
    if (const bool* show = menuStorageValue<bool>(storage, MenuStorageKey::showStateColumn))
        return *show;
    if (menuStorageIsTrue(storage, MenuStorageKey::isSelected))
        return true;
    return storedEnvironment(storage).stateColumnShowing;
}

bool menuStorageShowsKeyEquivalentColumn(const MenuComponentStorage& storage)
{
    if (const bool* show = menuStorageValue<bool>(storage, MenuStorageKey::showKeyEquivalentColumn))
        return *show;
    const auto* text = menuStorageValue<std::string>(storage, MenuStorageKey::keyEquivalent);
    // Empty text counts as no key equivalent, so the environment decides.
    if (text && !text->empty())
        return true;
    return storedEnvironment(storage).keyEquivalentShowing;
}

bool menuItemHasSelector(platform::appkit::MenuItemObject& item)
{
    return menuStorageHasSelector(MenuStorage::readForItem(item));
}

bool menuItemSelectorIsAvailable(platform::appkit::MenuItemObject& item)
{
    return menuStorageSelectorIsAvailable(MenuStorage::readForItem(item));
}

bool menuItemShowsStateColumn(platform::appkit::MenuItemObject& item)
{
    return menuStorageShowsStateColumn(MenuStorage::readForItem(item));
}

bool menuItemShowsKeyEquivalentColumn(platform::appkit::MenuItemObject& item)
{
    return menuStorageShowsKeyEquivalentColumn(MenuStorage::readForItem(item));
}

// The teardown of a built item and the clean-up of a menu.
#include "MenuItemTeardown.h"

#include "MenuDelayedPerform.h"
#include "MenuItemActionHandler.h"
#include "MenuStorage.h"
#include "MenuViewEnvironment.h"
#include "NSBackingMenu.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/View.h"

// Releases what a built item or menu holds, working down through submenus. reallyCleanup cleans
// the submenu through cleanup before detaching it, and cleanup picks the backing menu's own
// version or cleanupMenuItems.
void reallyCleanup(platform::appkit::MenuItemObject& item)
{
    if (auto view = item.view()) {
        // A copy of the list, because removeFromSuperview changes the view's own list during the
        // loop.
        auto subviews = view->subviews();
        for (const auto& subview : subviews)
            subview->removeFromSuperview();
        view->removeFromSuperview();
        item.setView(nullptr);
    }
    if (auto submenu = item.submenu()) {
        cleanup(*submenu);
        item.setSubmenu(nullptr);
    }
    MenuItemActionHandler::shared()->removeAction(item);
    item.setRepresentedObject({});
    MenuStorage::unregisterLater(item);
}

void cleanup(platform::appkit::Menu& menu)
{
    if (auto* backing = dynamic_cast<NSBackingMenu*>(&menu))
        backing->cleanup();
    else
        cleanupMenuItems(menu);
}

void cleanupMenuItems(platform::appkit::Menu& menu)
{
    cancelPreviousPerformRequests(&menu, "rebuild");
    menu.removeAllItems();
    // Identities are collected first and erased afterwards, since erasing from the map inside the
    // loop would invalidate the iterator it stands on. Storage with no environment, or with
    // another menu's, is left alone.
    std::vector<MenuIdentity> built;
    for (const auto& [identity, storage] : MenuStorage::values()) {
        const auto* environment = menuStorageValue<MenuViewEnvironment>(storage, MenuStorageKey::enviroment);
        if (environment && environment->menu().get() == &menu)
            built.push_back(identity);
    }
    for (const MenuIdentity& identity : built) {
        MenuStorage::values().erase(identity);
        MenuStorage::registry().erase(identity);
    }
}

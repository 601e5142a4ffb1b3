// The teardown of a built menu item and the clean-up of a menu: what the builder gave them, released.
#pragma once

// An item lets go of its view (and the view's subviews), cleans up its
// submenu, drops its action and represented object, and has its storage
// registration undone on the main queue's next turn. A menu's clean-up
// cancels its pending rebuild, removes its items and the storage of every
// component whose environment names it; a backing menu then takes its
// placeholder back. Main thread.

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

void reallyCleanup(platform::appkit::MenuItemObject& item);
void cleanup(platform::appkit::Menu& menu);
// The clean-up every menu has, without a backing menu's own steps.
void cleanupMenuItems(platform::appkit::Menu& menu);

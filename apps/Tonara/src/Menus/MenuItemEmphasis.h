// What items and menus are told while menus track: a row's emphasis, its redraw when the modifiers change, every item of a tree, the highlight put back.
#pragma once

// Rows that host a view re-synchronise with their item; plain rows are drawn
// by the platform and need nothing. Main thread.
//
//     for (const auto& item : allMenuItemsRecursively(menu->items()))
//         redrawWithFlagsChanging(*item, true);

#include <memory>
#include <vector>

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

void updateEmphasis(platform::appkit::MenuItemObject& item);
// A hosted row is marked for display and re-synchronised.
void redrawWithFlagsChanging(platform::appkit::MenuItemObject& item, bool flagsChanged);
// The items, then for each with a submenu (in order) the items of that submenu's tree: each item once.
std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> allMenuItemsRecursively(
    const std::vector<std::shared_ptr<platform::appkit::MenuItemObject>>& items);
// A row whose view is in a window takes the keyboard focus; otherwise the
// menu's private highlight goes to its first item, then to `item` when the
// menu holds it (none: off every row). Nothing where that member is missing.
void rehighlight(platform::appkit::Menu& menu, const std::shared_ptr<platform::appkit::MenuItemObject>& item);

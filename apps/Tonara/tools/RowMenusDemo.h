// RowMenusDemo: `tonara-menus --row-menus`: the Add Favorite menu and an effect row's preset menu as their items.
#pragma once

namespace tools {

// Prints each menu's items (titles, states, separators, key equivalents, submenus); the exit status.
int runRowMenusDemo();

} // namespace tools

// platform::appkit menu geometry: how tall an open menu is, from its rows.
#pragma once

// The stand-in's rows: a standard row is the menu font's line plus the
// platform's padding, a separator a fixed band, hidden items nothing; the
// menu adds a margin above and below its rows. Main thread.
//
//     const double oneRow = menuHeight(*twoRows) - menuHeight(*oneRowMenu);

#include "platform/AppKit/Menu.h"

namespace platform::appkit {

inline constexpr double kMenuVerticalMargin = 5;
inline constexpr double kMenuSeparatorHeight = 11;

// The menu's font, else the standard menu font.
graphics::Font menuFont(const Menu& menu);
// A row of `item` in `menu`; 0 for a hidden item.
double menuRowHeight(const Menu& menu, const MenuItemObject& item);
double menuHeight(const Menu& menu);

} // namespace platform::appkit

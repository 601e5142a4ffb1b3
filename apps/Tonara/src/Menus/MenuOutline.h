// MenuOutline: a built menu as indented text, one line per row, submenus below their rows, for goldens and tools.
#pragma once

// A row reads as its mark ("✓ " when on, else two spaces), its text (a
// hosted row's markup label, then its battery read-out in braces), its
// image's symbol in parentheses, and "▸" with its submenu, built and
// indented four more, below it; a header (a disabled hosted row with a
// title) as "[title]", a separator as "---",
// a disabled row marked "(disabled)". Main thread.
//
//     std::string text = menuOutline(*menu);   // "✓ MacBook Speakers\n  Studio 8 ▸\n    Line\n  ✓ Headphones\n…"

#include <string>

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

std::string menuOutline(platform::appkit::Menu& menu, int indent = 0);
// One row's text, without its mark or submenu.
std::string menuItemOutlineText(const platform::appkit::MenuItemObject& item);

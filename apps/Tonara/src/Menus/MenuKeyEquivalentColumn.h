// The key-equivalent column of a menu holding hosted rows: one column width for every row, plain rows' glyphs and
// hosted rows' lined up at its right edge, every hosted row as wide as the widest row and at least a row high.
#pragma once

// Hosted rows draw their own glyphs, so the column the platform keeps for
// plain rows is rebuilt by hand: it is as wide as the widest glyphs of a
// shown item with a key (70 at least); hosted rows take the width the widest
// row needs, hosted or plain, or that of the menu's window when shown, and
// never below the menu's minimum width, which rises to what the rows need.
// Rows change size only by more than half a point. Main thread.
//
//     layoutKeyEquivalentColumn(*menu);   // after a build, or a row's width changed

namespace platform::appkit {
class Menu;
class MenuItemObject;
}

void layoutKeyEquivalentColumn(platform::appkit::Menu& menu);
// The width a plain row needs under the hosted rows' rules, its title in place of their content.
double plainItemWidth(platform::appkit::MenuItemObject& item, double keyColumnWidth);

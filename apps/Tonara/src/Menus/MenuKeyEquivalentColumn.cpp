// The key-equivalent column: the column width, the rows' common width and height.
#include "MenuKeyEquivalentColumn.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "MenuItemRules.h"
#include "MenuKeyEquivalentGlyphs.h"
#include "MenuMetrics.h"
#include "QXMenuItemHostingRow.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"

using platform::appkit::MenuItemObject;

// Gives the rows of a menu one key column, one width and suitable heights, so hosted and plain
// rows line up. layoutKeyEquivalentColumn settles the column first, because the plain widths are
// computed from it and hosted rows must have it before they are measured. It then takes the widest
// need, sizes the hosted rows, and raises the menu's minimum width last.
double plainItemWidth(MenuItemObject& item, double keyColumnWidth)
{
    auto menu = item.menu();
    const platform::graphics::Font font = menu ? platform::appkit::menuFont(*menu) : platform::graphics::Font::menu(0);
    double title = std::ceil(platform::appkit::TextField::measure(item.title(), font).width);
    if (item.image())
        title += item.image()->size().width + 5;
    const bool trailing = item.hasSubmenu() || !item.keyEquivalent().empty();
    // A 100-point title with a shortcut, a 40-point key column and both columns showing needs 40 +
    // 5 + 75 + 10 + 100 + 25 = 255. Without image, shortcut, submenu or columns it needs 5 + 10 +
    // 100 + 15 = 130.
    return std::ceil((trailing ? keyColumnWidth + 5 : 0) + (menuItemShowsKeyEquivalentColumn(item) ? 75 : 5) + 10 + title
        + (menuItemShowsStateColumn(item) ? 25 : 15));
}

void layoutKeyEquivalentColumn(platform::appkit::Menu& menu)
{
    std::vector<QXMenuItemHostingRow*> rows;
    double column = QXMenuItemHostingRow::kMinimumKeyColumnWidth;
    for (const auto& item : menu.items()) {
        if (auto* row = dynamic_cast<QXMenuItemHostingRow*>(item->view().get()))
            rows.push_back(row);
        if (!item->isHidden() && !item->keyEquivalent().empty())
            column = std::max(column, keyEquivalentGlyphsWidth(keyEquivalentComponents(*item)));
    }
    for (auto* row : rows) {
        // The exact comparison skips rows that already have this width, so repeated layouts do no
        // extra work.
        if (row->keyColumnWidth() != column) {
            row->setKeyColumnWidth(column);
            row->layoutColumns();
        }
    }

    double plain = 0;
    for (const auto& item : menu.items()) {
        if (!item->view() && !item->isSeparatorItem() && !item->isHidden())
            plain = std::max(plain, plainItemWidth(*item, column));
    }
    double needed = std::max(menu.minimumWidth(), plain);
    double shown = 0;
    for (auto* row : rows) {
        needed = std::max(needed, double(row->requiredWidth()));
        auto above = row->superview();
        if (above && row->window() && row->window()->isVisible())
            shown = std::max(shown, double(above->bounds().size.width));
    }

    // The width on screen stretches the rows but not the menu's minimum: with 200 needed and 260
    // shown, rows become 260 wide while the minimum rises only to 200.
    const double width = std::max(needed, shown);
    const double rowHeight = MenuMetrics::rowHeight().value_or(MenuMetrics::standardItemHeight());
    for (auto* row : rows) {
        const double height = std::max(double(row->contentHeight()), rowHeight);
        const CGSize size = row->frame().size;
        // Heights within half a point count as equal, while any difference in width resizes the
        // row.
        if (size.width != width || std::abs(size.height - height) > 0.5) {
            row->setFrameSize(CGSizeMake(width, height));
            row->layoutColumns();
        }
    }
    // The minimum is only ever raised here, as needed already starts from it.
    if (menu.minimumWidth() < needed)
        menu.setMinimumWidth(needed);
}

// MenuMetrics: the row height of the open menus, which hosted rows take at least, and the standard row of the menu font.
#pragma once

// The height is recorded when a menu opens and cleared when the last one
// closes; it is never below the standard row, which two probe menus measure
// once per menu-font size (a fallback where they measure nothing).
// Process-wide, unlocked: main thread only.

#include <memory>
#include <optional>

namespace platform::appkit {
class Menu;
class View;
}

struct MenuMetrics {
    static std::optional<double>& rowHeight();
    // The menu table last measured; cleared with the row height.
    static std::weak_ptr<platform::appkit::View>& measuredTableView();
    // The height of one standard row of the menu font: a menu of two rows less one of one row.
    static double standardItemHeight();
    // 24 on macOS 16 or later, 22 before.
    static double standardItemHeightFallback();
    // The row height from the menu table the row is shown in; true when it changed.
    static bool refreshRowHeightFromTable(platform::appkit::View& row);
};

// The private line height of the menu's drawing object, when it has one and it is positive.
std::optional<double> menuPrivateLineHeight(platform::appkit::Menu& menu);

// MenuMetrics: the row height of the open menus, which hosted rows take at least.
#pragma once

// So far what the menu delegate keeps: the height recorded when a menu opens
// and cleared when the last one closes, and the standard row height it is
// never below. Process-wide, unlocked: main thread only.

#include <memory>
#include <optional>

namespace platform::appkit {
class View;
}

struct MenuMetrics {
    static std::optional<double>& rowHeight();
    // The menu table last measured; cleared with the row height.
    static std::weak_ptr<platform::appkit::View>& measuredTableView();
    // The height of one standard row of the menu font.
    static double standardItemHeight();
};

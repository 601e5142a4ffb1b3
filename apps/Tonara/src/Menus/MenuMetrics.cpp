// MenuMetrics: the process-wide row height, the standard row by two probe menus, the private line height.
#include "MenuMetrics.h"

#include <algorithm>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/TableView.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/System/OperatingSystemVersion.h"

// Supplies the row heights menus are sized by and remembers them for the whole process. The
// standard height comes from comparing two throwaway menus, the shared row height from the table a
// shown row sits in. refreshRowHeightFromTable reads a newly met table and returns true only when
// the shared height changed.
std::optional<double>& MenuMetrics::rowHeight()
{
    static std::optional<double> height;
    return height;
}

// Weak, so remembering a table doesn't keep it alive; once it is gone the lock gives null, which
// never equals a table just found.
std::weak_ptr<platform::appkit::View>& MenuMetrics::measuredTableView()
{
    static auto& table = *new std::weak_ptr<platform::appkit::View>;
    return table;
}

double MenuMetrics::standardItemHeightFallback()
{
    return platform::system::OperatingSystemVersion::current().major >= 16 ? 24 : 22;
}

double MenuMetrics::standardItemHeight()
{
    struct Cached {
        double pointSize;
        double height;
    };
    static std::optional<Cached> cache;
    const double pointSize = platform::graphics::Font::menu(0).size;
    // Only the latest font size is remembered; a changed menu font size measures again.
    if (cache && cache->pointSize == pointSize)
        return cache->height;
    const auto probe = [](int rows) {
        auto menu = platform::appkit::Menu::create();
        for (int row = 0; row < rows; ++row)
            menu->addItem(platform::appkit::MenuItemObject::create("X"));
        return platform::appkit::menuHeight(*menu);
    };
    // The difference cancels whatever the menu adds around its rows: 34 for two rows and 12 less
    // for one would give 12.
    double height = probe(2) - probe(1);
    if (height <= 0)
        height = standardItemHeightFallback();
    cache = Cached {pointSize, height};
    return height;
}

bool MenuMetrics::refreshRowHeightFromTable(platform::appkit::View& row)
{
    std::shared_ptr<platform::appkit::View> found;
    for (auto above = row.superview(); above && !found; above = above->superview()) {
        if (dynamic_cast<platform::appkit::TableView*>(above.get()))
            found = above;
    }
    // The table measured last isn't read again, so repeated calls from its rows cost only the walk
    // upwards.
    if (!found || measuredTableView().lock() == found)
        return false;
    auto& table = static_cast<platform::appkit::TableView&>(*found);
    // Only the menus' own table can name the item of a row, and only where its private member is there.
    auto* menuTable = dynamic_cast<platform::appkit::MenuTableView*>(&table);
    if (!menuTable || !platform::appkit::MenuTableView::respondsToMenuItemForTableViewRow())
        return false;
    measuredTableView() = found;
    auto sizes = table.delegate();
    std::optional<double> smallest;
    for (int index = 0; index < table.numberOfRows() && sizes; ++index) {
        auto item = menuTable->menuItemForTableViewRow(index);
        // Rows with views of their own are the ones being sized; separators are not rows of text.
        if (!item || item->view() || item->isSeparatorItem())
            continue;
        if (auto height = sizes->tableViewHeightOfRow(table, index); height && *height > 0)
            smallest = std::min(smallest.value_or(*height), *height);
    }
    // An unset shared height differs from any measured one, so the first success returns true.
    if (!smallest || rowHeight() == smallest)
        return false;
    rowHeight() = smallest;
    return true;
}

std::optional<double> menuPrivateLineHeight(platform::appkit::Menu& menu)
{
    auto* impl = menu.menuImplIfExists();
    if (!impl)
        return std::nullopt;
    const std::optional<double> height = impl->lineHeight();
    // A zero or negative height counts as no answer, so a caller that gets a value can rely on it
    // being positive.
    if (height && *height > 0)
        return height;
    return std::nullopt;
}

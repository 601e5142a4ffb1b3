// MenuMetrics: the process-wide row height, the standard row by two probe menus, the private line height.
#include "MenuMetrics.h"

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuGeometry.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/System/OperatingSystemVersion.h"

std::optional<double>& MenuMetrics::rowHeight()
{
    static std::optional<double> height;
    return height;
}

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
    if (cache && cache->pointSize == pointSize)
        return cache->height;
    const auto probe = [](int rows) {
        auto menu = platform::appkit::Menu::create();
        for (int row = 0; row < rows; ++row)
            menu->addItem(platform::appkit::MenuItemObject::create("X"));
        return platform::appkit::menuHeight(*menu);
    };
    double height = probe(2) - probe(1);
    if (height <= 0)
        height = standardItemHeightFallback();
    cache = Cached {pointSize, height};
    return height;
}

bool MenuMetrics::refreshRowHeightFromTable(platform::appkit::View&)
{
    // The platform's open menus here draw no table of rows to measure: the
    // standard row stands, as where the private members are missing.
    return false;
}

std::optional<double> menuPrivateLineHeight(platform::appkit::Menu& menu)
{
    auto* impl = menu.menuImplIfExists();
    if (!impl)
        return std::nullopt;
    const std::optional<double> height = impl->lineHeight();
    if (height && *height > 0)
        return height;
    return std::nullopt;
}

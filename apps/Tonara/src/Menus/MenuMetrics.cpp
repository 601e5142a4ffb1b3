// MenuMetrics: the process-wide row height and the standard row.
#include "MenuMetrics.h"

#include "platform/AppKit/Menu.h"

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

double MenuMetrics::standardItemHeight()
{
    // The platform's menus draw every standard row at the line height of the menu font.
    return platform::appkit::MenuImpl::kStandardLineHeight;
}

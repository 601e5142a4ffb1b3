// platform::appkit menu geometry: rows by the menu font, separators, margins.
#include "platform/AppKit/MenuGeometry.h"

#include <cmath>

#include "platform/AppKit/MenuItemObject.h"

namespace platform::appkit {

graphics::Font menuFont(const Menu& menu)
{
    return menu.font() ? *menu.font() : graphics::Font::menu(0);
}

double menuRowHeight(const Menu& menu, const MenuItemObject& item)
{
    if (item.isHidden())
        return 0;
    if (item.isSeparatorItem())
        return kMenuSeparatorHeight;
    // 22 points at the standard 14-point font, in proportion at other sizes.
    return std::round(menuFont(menu).size * MenuImpl::kStandardLineHeight / graphics::Font::kStandardMenuSize);
}

double menuHeight(const Menu& menu)
{
    double height = 2 * kMenuVerticalMargin;
    for (const auto& item : menu.items())
        height += menuRowHeight(menu, *item);
    return height;
}

} // namespace platform::appkit

#include "StatusItemMenu.h"

#include "TNMenu.h"
#include "platform/AppKit/Menu.h"

std::shared_ptr<platform::appkit::Menu> statusItemMenu(MenuContent content)
{
    // The value's own identity goes with it: only its title and content reach the menu.
    const TNMenu menu("", std::move(content));
    return TNMenu::makeBackingMenu(menu.title(), menu.content());
}

// TNMenu: its item and the menu the item opens.
#include "TNMenu.h"

#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

namespace {

const char kContentKey = 0;

} // namespace

std::shared_ptr<platform::appkit::Menu> TNMenu::makeBackingMenu(std::string title, MenuContent content)
{
    auto menu = platform::appkit::Menu::create(std::move(title));
    menu->setAssociatedObject(&kContentKey, std::make_shared<MenuContent>(std::move(content)));
    return menu;
}

MenuContent TNMenu::backingMenuContent(const platform::appkit::Menu& menu)
{
    auto content = std::static_pointer_cast<MenuContent>(menu.associatedObject(&kContentKey));
    return content ? *content : MenuContent {};
}

MenuItemObjects TNMenu::makeMenuItems() const
{
    auto item = TNNSMenuItem::create(m_title);
    const MenuComponentStorage storage = MenuStorage::read(*this);
    item->setEnabled(!menuStorageIsTrue(storage, MenuStorageKey::isDisabled));
    item->setHidden(menuStorageIsTrue(storage, MenuStorageKey::isHidden));
    item->setSubmenu(makeBackingMenu(m_title, m_content));
    return {item};
}

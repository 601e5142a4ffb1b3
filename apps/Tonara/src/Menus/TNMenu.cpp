// TNMenu: its item and the menu the item opens.
#include "TNMenu.h"

#include "NSBackingMenu.h"
#include "TNNSMenuItem.h"
#include "platform/AppKit/Menu.h"

// Makes a submenu's single item with its stored disabled and hidden states, and attaches a backing
// menu that keeps the content block.
std::shared_ptr<platform::appkit::Menu> TNMenu::makeBackingMenu(std::string title, MenuContent content)
{
    return NSBackingMenu::create(std::move(title), std::move(content));
}

MenuContent TNMenu::backingMenuContent(const platform::appkit::Menu& menu)
{
    // The cast is null for a menu of another class, which gives an empty block.
    const auto* backing = dynamic_cast<const NSBackingMenu*>(&menu);
    return backing ? backing->content() : MenuContent {};
}

MenuItemObjects TNMenu::makeMenuItems() const
{
    auto item = TNNSMenuItem::create(m_title);
    const MenuComponentStorage storage = MenuStorage::read(*this);
    // The storage records "disabled" while the item takes "enabled", hence the negation.
    item->setEnabled(!menuStorageIsTrue(storage, MenuStorageKey::isDisabled));
    item->setHidden(menuStorageIsTrue(storage, MenuStorageKey::isHidden));
    item->setSubmenu(makeBackingMenu(m_title, m_content));
    return {item};
}

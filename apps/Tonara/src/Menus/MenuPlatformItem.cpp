// MenuPlatformItem and MenuComponents: a live item's identity and items, and an array's.
#include "MenuPlatformItem.h"

#include "ForEachMenuItem.h"
#include "MenuGroup.h"
#include "MenuItemObjectStorage.h"
#include "platform/AppKit/MenuItemObject.h"

// Lets live menu items take part in the component tree, singly or as an array. A single item hands
// back the same object on every build, with its hidden state refreshed from the storage kept under
// its identity. An array joins its elements' items in order.
MenuIdentity MenuPlatformItem::mID() const
{
    return menuItemID(*m_item);
}

void MenuPlatformItem::assignID(const MenuIdentity& identity)
{
    setMenuItemID(*m_item, identity);
}

MenuItemObjects MenuPlatformItem::makeMenuItems() const
{
    const MenuComponentStorage storage = MenuStorage::readForItem(*m_item);
    m_item->setHidden(menuStorageIsTrue(storage, MenuStorageKey::isHidden));
    m_item->setImage(m_item->image());
    return {m_item};
}

// Both lists are filled: the wrapped elements serve makeMenuItems, the raw items serve body.
MenuComponents::MenuComponents(const std::vector<std::shared_ptr<platform::appkit::MenuItemObject>>& items)
    : m_items(items)
{
    for (const auto& item : items)
        m_elements.push_back(std::make_shared<MenuPlatformItem>(item));
}

MenuItemObjects MenuComponents::makeMenuItems() const
{
    MenuItemObjects made;
    for (const AnyMenuView& element : m_elements) {
        MenuItemObjects items = element->makeMenuItems();
        made.insert(made.end(), items.begin(), items.end());
    }
    return made;
}

AnyMenuView MenuComponents::body() const
{
    // The raw items are empty when the array was made from menu values, or from no items at all;
    // the body is then a copy of itself.
    if (m_items.empty())
        return clone();
    auto each = ForEachMenuItem::of(m_items, [](const std::shared_ptr<platform::appkit::MenuItemObject>& item) {
        return std::make_shared<MenuPlatformItem>(item);
    });
    // The group gets a fresh identity on each call, so two bodies of one array do not share one.
    return std::make_shared<MenuGroup>(std::vector<AnyMenuView> {each.view()}, MenuIdentity::fresh());
}

// ForEachMenuItem: its values' items, concatenated.
#include "ForEachMenuItem.h"

// Joins the items made by each stored value into one list, in stored order; no values, no items.
MenuItemObjects ForEachMenuItem::makeMenuItems() const
{
    MenuItemObjects made;
    for (const AnyMenuView& component : m_content) {
        MenuItemObjects items = component->makeMenuItems();
        made.insert(made.end(), items.begin(), items.end());
    }
    return made;
}

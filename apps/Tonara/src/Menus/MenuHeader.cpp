// MenuHeader: its row, a disabled item showing neither column.
#include "MenuHeader.h"

#include "MenuItem.h"
#include "platform/AppKit/MenuItemObject.h"

MenuItemObjects MenuHeader::makeMenuItems() const
{
    const MenuItem row = MenuItem(MenuItemFields {}, m_id).disabled(true).showStateColumn(false).showKeyEquivalentColumn(false);
    MenuItemObjects made = row.makeMenuItems();
    for (const auto& item : made)
        item->setTitle(m_title);
    return made;
}

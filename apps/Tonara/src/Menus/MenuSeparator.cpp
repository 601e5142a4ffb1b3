// MenuSeparator: the platform's separator under the value's identity.
#include "MenuSeparator.h"

#include "MenuItemObjectStorage.h"
#include "platform/AppKit/MenuItemObject.h"

MenuItemObjects MenuSeparator::makeMenuItems() const
{
    auto item = platform::appkit::MenuItemObject::separatorItem();
    setMenuItemID(*item, m_id);
    return {item};
}

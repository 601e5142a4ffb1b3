// TNMenuDelegate: the class-wide highlighted item.
#include "TNMenuDelegate.h"

#include "platform/AppKit/MenuItemObject.h"

namespace {

std::weak_ptr<platform::appkit::MenuItemObject>& highlighted()
{
    static auto& item = *new std::weak_ptr<platform::appkit::MenuItemObject>;
    return item;
}

} // namespace

std::shared_ptr<platform::appkit::MenuItemObject> TNMenuDelegate::highlightedItem()
{
    return highlighted().lock();
}

void TNMenuDelegate::setHighlightedItem(const std::shared_ptr<platform::appkit::MenuItemObject>& item)
{
    highlighted() = item;
}

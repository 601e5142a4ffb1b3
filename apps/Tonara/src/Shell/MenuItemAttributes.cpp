// MenuItemAttributes: the selection mark stored among the item's attributes.
#include "MenuItemAttributes.h"

#include <utility>

TNMenuItemValue isSelected(TNMenuItemValue item, bool selected)
{
    item.attributes.set(kMenuItemIsSelectedAttribute, platform::foundation::Value(selected));
    return item;
}

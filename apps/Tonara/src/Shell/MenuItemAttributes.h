// MenuItemAttributes: a menu item with the attributes the menu builder stores beside it, and the selection mark among them.
#pragma once

// A value; attributes are the builder's, read when it makes the menu. Any thread.
//
//     TNMenuItemValue item = isSelected({{.title = "Speakers"}}, device == current);

#include "platform/AppKit/Actions.h"
#include "platform/Foundation/Dictionary.h"

inline constexpr const char* kMenuItemIsSelectedAttribute = "isSelected";

struct TNMenuItemValue {
    platform::appkit::MenuItem item;
    platform::foundation::Dictionary attributes;
};

// The item with `selected` under kMenuItemIsSelectedAttribute, over any earlier mark.
TNMenuItemValue isSelected(TNMenuItemValue item, bool selected);

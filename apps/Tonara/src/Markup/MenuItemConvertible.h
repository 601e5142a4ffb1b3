// MenuItemConvertible: what every menu value is (menus, groups, items, separators, headers), the values that yield menu items.
#pragma once

// Markup only hands these values on: a pop-up menu's closure returns one,
// and the menus that make items of it give the protocol its operations.
// Held by std::shared_ptr; main thread, as menus are built.

class MenuItemConvertible {
public:
    virtual ~MenuItemConvertible() = default;
};

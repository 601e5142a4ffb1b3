// MenuPlatformItem and MenuComponents: a live menu item used as a menu value, and an array of values.
#pragma once

// A live item's identity lives in the storage it carries (menuItemID), so
// modifiers on it store under that identity. An array adds its elements'
// items in order and has no identity of its own; an array made of live
// items has for body a group holding one for-each of them. Main thread.
//
//     MenuPlatformItem(MenuItemObject::create("Quit", "terminate:")).disabled(isBusy)

#include <memory>
#include <vector>

#include "MenuView.h"

class MenuPlatformItem : public MenuComponent<MenuPlatformItem> {
public:
    explicit MenuPlatformItem(std::shared_ptr<platform::appkit::MenuItemObject> item) : m_item(std::move(item)) { }

    const std::shared_ptr<platform::appkit::MenuItemObject>& item() const { return m_item; }
    MenuIdentity mID() const override;
    // The item itself, hidden as its storage says.
    MenuItemObjects makeMenuItems() const override;

protected:
    void assignID(const MenuIdentity& identity) override;

private:
    std::shared_ptr<platform::appkit::MenuItemObject> m_item;
};

class MenuComponents : public MenuComponent<MenuComponents> {
public:
    explicit MenuComponents(std::vector<AnyMenuView> elements) : m_elements(std::move(elements)) { }
    explicit MenuComponents(const std::vector<std::shared_ptr<platform::appkit::MenuItemObject>>& items);

    const std::vector<AnyMenuView>& elements() const { return m_elements; }
    MenuItemObjects makeMenuItems() const override;
    AnyMenuView body() const override;

private:
    std::vector<AnyMenuView> m_elements;
    std::vector<std::shared_ptr<platform::appkit::MenuItemObject>> m_items;   // When made of live items.
};

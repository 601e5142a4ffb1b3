// EffectMenuItem: the menu value of one effect of the picker, which makes its EffectNSMenuItem.
#pragma once

// The item's storage identity is fresh until the picker names it with the
// row's id. It is never checked by its own field: the check lives in its
// storage (selected()). Main thread.

#include <memory>

#include "MenuItem.h"
#include "MenuView.h"

class PXNodeDescriptor;

class EffectMenuItem : public MenuComponent<EffectMenuItem> {
public:
    EffectMenuItem(std::shared_ptr<PXNodeDescriptor> descriptor, MenuItemAction action)
        : m_id(MenuIdentity::fresh())
        , m_descriptor(std::move(descriptor))
        , m_action(std::move(action))
    {
    }

    const std::shared_ptr<PXNodeDescriptor>& descriptor() const { return m_descriptor; }
    MenuIdentity mID() const override { return m_id; }
    MenuItemObjects makeMenuItems() const override;

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    MenuIdentity m_id;
    std::shared_ptr<PXNodeDescriptor> m_descriptor;
    MenuItemAction m_action;
};

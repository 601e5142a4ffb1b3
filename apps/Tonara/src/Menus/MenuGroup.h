// MenuGroup: menu values shown together, and the column flags their items raise in the current environment.
#pragma once

// Making a group's items raises the current environment's column flags, and
// only raises them: the state column for a selected component, or one whose
// storage or environment shows it (headers never), the key-equivalent
// column for a component that shows one (headers included) and for any
// item with a submenu. Main thread.
//
//     auto group = MenuGroup::build({speakers.view(), headphones.view()});   // each body in a scope of its own

#include <vector>

#include "MenuView.h"

class MenuGroup : public MenuComponent<MenuGroup> {
public:
    explicit MenuGroup(std::vector<AnyMenuView> items, MenuIdentity identity = MenuIdentity::fresh())
        : m_items(std::move(items))
        , m_id(std::move(identity))
    {
    }

    // A group of the views' bodies, each evaluated in a child scope of the
    // group's own, under a fresh identity; the group takes one index of the
    // enclosing scope, even when empty.
    static AnyMenuView build(const std::vector<AnyMenuView>& views);

    const std::vector<AnyMenuView>& items() const { return m_items; }
    MenuItemObjects makeMenuItems() const override;
    MenuIdentity mID() const override { return m_id; }

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    std::vector<AnyMenuView> m_items;
    MenuIdentity m_id;
};

// The view, or an empty group under a fresh identity when there is none.
AnyMenuView orEmptyGroup(AnyMenuView view);

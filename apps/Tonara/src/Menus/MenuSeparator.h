// MenuSeparator and Builder: the line between groups, and the value that adds nothing.
#pragma once

// A separator makes the platform's separator item under its own identity.
// Builder stands for a block that contributes nothing: no items, no
// identity of its own. Main thread.

#include "MenuView.h"

class MenuSeparator : public MenuComponent<MenuSeparator> {
public:
    explicit MenuSeparator(MenuIdentity identity = MenuIdentity::fresh()) : m_id(std::move(identity)) { }

    MenuIdentity mID() const override { return m_id; }
    MenuItemObjects makeMenuItems() const override;

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    MenuIdentity m_id;
};

class Builder : public MenuComponent<Builder> { };

// MenuHeader: a section's title row, never chosen.
#pragma once

// The header's row is a disabled hosted row, its title in bold in the
// secondary content colour (the item keeps the title too), its storage
// (under the header's identity) switched to show neither column. It never
// raises the state column of its group; a key equivalent stored for it
// still raises the key-equivalent column. Main thread.

#include <string>

#include "MenuView.h"

class MenuHeader : public MenuComponent<MenuHeader> {
public:
    explicit MenuHeader(std::string title, MenuIdentity identity = MenuIdentity::fresh())
        : m_title(std::move(title))
        , m_id(std::move(identity))
    {
    }

    const std::string& title() const { return m_title; }
    MenuIdentity mID() const override { return m_id; }
    MenuItemObjects makeMenuItems() const override;

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    std::string m_title;
    MenuIdentity m_id;
};

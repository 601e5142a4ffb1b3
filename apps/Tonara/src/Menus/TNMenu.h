// TNMenu: a submenu written as a value: its title and the block that gives its content when it is built.
#pragma once

// Its one item opens a backing menu with the title, which evaluates the
// content each time it is built. Main thread.
//
//     TNMenu("Output", [] { return MenuGroup::build({...}); }).disabled(!hasDevices)

#include <string>

#include "MenuItem.h"
#include "MenuView.h"

namespace platform::appkit {
class Menu;
}

class TNMenu : public MenuComponent<TNMenu> {
public:
    TNMenu(std::string title, MenuContent content, MenuIdentity identity = MenuIdentity::fresh())
        : m_title(std::move(title))
        , m_content(std::move(content))
        , m_id(std::move(identity))
    {
    }

    // A backing menu titled `title` that builds its items from `content`
    // (NSBackingMenu), holding its placeholder until its first build.
    static std::shared_ptr<platform::appkit::Menu> makeBackingMenu(std::string title, MenuContent content);
    // What a menu made by makeBackingMenu builds from; none for another menu.
    static MenuContent backingMenuContent(const platform::appkit::Menu& menu);

    const std::string& title() const { return m_title; }
    const MenuContent& content() const { return m_content; }
    MenuIdentity mID() const override { return m_id; }
    MenuItemObjects makeMenuItems() const override;

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    std::string m_title;
    MenuContent m_content;
    MenuIdentity m_id;
};

// ForEachMenuItem: menu values made one per element of a collection, each in a scope named by the element's hash.
#pragma once

// While an element's value is made, the current scope's path is the
// enclosing one with "/#" and the element's hash in decimal, its index 0;
// the enclosing path and index are put back afterwards. Elements with equal
// hashes therefore share state kept by position. Its items are its values'
// items in order. Main thread.
//
//     auto rows = ForEachMenuItem::of(devices, [](const std::string& uid) { return deviceRow(uid); });

#include <cstddef>
#include <functional>
#include <vector>

#include "MenuView.h"
#include "platform/AppKit/MenuItemObject.h"

// The hash an element's scope is named by: the item's own for live menu items.
template<typename Element>
std::size_t menuElementHash(const Element& element)
{
    return std::hash<Element>()(element);
}
inline std::size_t menuElementHash(const std::shared_ptr<platform::appkit::MenuItemObject>& item)
{
    return item->hash();
}

class ForEachMenuItem : public MenuComponent<ForEachMenuItem> {
public:
    // Under a fresh identity.
    explicit ForEachMenuItem(std::vector<AnyMenuView> content)
        : m_content(std::move(content))
        , m_id(MenuIdentity::fresh())
    {
    }

    template<typename Collection, typename Make>
    static ForEachMenuItem of(const Collection& elements, Make make)
    {
        std::vector<AnyMenuView> content;
        for (const auto& element : elements) {
            MenuViewEnvironment& current = MenuViewEnvironment::current();
            const std::string enclosingPath = current.scopePath;
            const int enclosingIndex = current.componentID;
            current.scopePath = enclosingPath + "/#" + std::to_string(menuElementHash(element));
            current.componentID = 0;
            content.push_back(make(element));
            MenuViewEnvironment::current().scopePath = enclosingPath;
            MenuViewEnvironment::current().componentID = enclosingIndex;
        }
        return ForEachMenuItem(std::move(content));
    }

    const std::vector<AnyMenuView>& content() const { return m_content; }
    MenuItemObjects makeMenuItems() const override;
    MenuIdentity mID() const override { return m_id; }

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    std::vector<AnyMenuView> m_content;
    MenuIdentity m_id;
};

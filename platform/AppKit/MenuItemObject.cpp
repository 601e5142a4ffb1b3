// platform::appkit::MenuItemObject: the item's submenu and the menus it ties, and the sender record it gives.
#include "platform/AppKit/MenuItemObject.h"

#include <algorithm>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/View.h"
#include "platform/Foundation/Check.h"

namespace platform::appkit {

namespace {

constexpr int kMaxIndentationLevel = 15;

} // namespace

std::shared_ptr<MenuItemObject> MenuItemObject::create(std::string title, std::string action, std::string keyEquivalent)
{
    return std::shared_ptr<MenuItemObject>(
        new MenuItemObject(std::move(title), std::move(action), std::move(keyEquivalent)));
}

std::shared_ptr<MenuItemObject> MenuItemObject::separatorItem()
{
    auto item = create();
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

MenuItemObject::MenuItemObject(std::string title, std::string action, std::string keyEquivalent)
    : m_title(std::move(title))
    , m_keyEquivalent(std::move(keyEquivalent))
    , m_action(std::move(action))
{
}

MenuItemObject::~MenuItemObject()
{
    // The submenu may outlive us in other hands; it must not name a parent that is gone.
    if (m_submenu)
        m_submenu->m_parentItem.reset();
}

void MenuItemObject::setIndentationLevel(int level)
{
    m_indentationLevel = std::clamp(level, 0, kMaxIndentationLevel);
}

bool MenuItemObject::isHiddenOrHasHiddenAncestor() const
{
    if (m_hidden)
        return true;
    auto menu = m_menu.lock();
    auto parent = menu ? menu->parentItem() : nullptr;
    return parent && parent->isHiddenOrHasHiddenAncestor();
}

void MenuItemObject::setSubmenu(std::shared_ptr<Menu> submenu)
{
    if (submenu == m_submenu)
        return;
    if (submenu) {
        auto holder = submenu->parentItem();
        platform::check(!holder, "a menu is the submenu of one item at a time");
    }
    if (m_submenu)
        m_submenu->m_parentItem.reset();
    m_submenu = std::move(submenu);
    if (m_submenu)
        m_submenu->m_parentItem = weak_from_this();
}

void MenuItemObject::setView(std::shared_ptr<View> view)
{
    // A view handed on to another item answers that item: only our own mark is taken back.
    if (m_view && m_view->m_menuItem.lock().get() == this)
        m_view->m_menuItem.reset();
    m_view = std::move(view);
    if (m_view)
        m_view->m_menuItem = weak_from_this();
}

std::shared_ptr<MenuItemObject> MenuItemObject::parentItem() const
{
    auto menu = m_menu.lock();
    return menu ? menu->parentItem() : nullptr;
}

bool MenuItemObject::isHighlighted() const
{
    auto menu = m_menu.lock();
    return menu && menu->highlightedItem().get() == this;
}

MenuItem MenuItemObject::sender()
{
    return MenuItem {m_title, m_action, m_keyEquivalent, m_tag, weak_from_this()};
}

} // namespace platform::appkit

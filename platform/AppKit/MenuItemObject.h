// platform::appkit::MenuItemObject: one live item of a menu: its title, look, state, key equivalent, action and submenu.
#pragma once

// The object a menu holds, as distinct from the MenuItem record of
// Actions.h, which is how an action's receivers see their sender: sender()
// makes that record, pointing back here. An item is in at most one menu at a
// time and holds its submenu; the menu and the target are held weakly. Items
// carry associated storage and are told apart by identity (hash() is the
// object's). Subclasses may add their own teardown in their destructors.
// An item is an observable object: whoever changes it as a whole (a menu
// rebuilt in place) announces it through objectWillChange first, so views
// and menus showing the item can follow. Main thread.
//
//     auto item = MenuItemObject::create("Copy", "copy:", "c");
//     item->setTarget(editor);                       // else the responder chain answers
//     menu->addItem(item);
//     item->setSubmenu(Menu::create("More"));         // item->submenu()->supermenu() == menu

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/StringDrawing.h"
#include "platform/Combine/Subject.h"
#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/AssociatedObjects.h"

namespace platform::appkit {

class Menu;
class Responder;
class View;

// The check mark column's states, by the platform's numbers.
enum class MenuItemState { Mixed = -1, Off = 0, On = 1 };

// A title with its own font and colour, and an image set in the text.
struct MenuItemAttributedTitle {
    std::string text;
    StringAttributes attributes;
    std::optional<graphics::Image> image;
    // Read under the menu's look when drawn, in place of the attributes' colour.
    std::optional<DynamicColor> foregroundColor;
};

class MenuItemObject : public std::enable_shared_from_this<MenuItemObject>, public observation::AssociatedObjects {
public:
    static std::shared_ptr<MenuItemObject> create(std::string title = {}, std::string action = {},
        std::string keyEquivalent = {});
    // A line between groups of items: no title, never enabled for a choice.
    static std::shared_ptr<MenuItemObject> separatorItem();
    virtual ~MenuItemObject();
    MenuItemObject(const MenuItemObject&) = delete;
    MenuItemObject& operator=(const MenuItemObject&) = delete;

    bool isSeparatorItem() const { return m_separator; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    // Shown instead of the title when set.
    const std::optional<MenuItemAttributedTitle>& attributedTitle() const { return m_attributedTitle; }
    void setAttributedTitle(std::optional<MenuItemAttributedTitle> title) { m_attributedTitle = std::move(title); }
    const std::optional<graphics::Image>& image() const { return m_image; }
    void setImage(std::optional<graphics::Image> image) { m_image = std::move(image); }
    MenuItemState state() const { return m_state; }
    void setState(MenuItemState state) { m_state = state; }
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(std::string toolTip) { m_toolTip = std::move(toolTip); }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }
    // 0 to 15; other values are clamped.
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Hidden or in a menu under a hidden item.
    bool isHiddenOrHasHiddenAncestor() const;
    // Shown in place of the item before it while its modifier mask is held.
    bool isAlternate() const { return m_alternate; }
    void setAlternate(bool alternate) { m_alternate = alternate; }

    // A character, a function key's character or empty; an upper-case letter implies shift.
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(std::string key) { m_keyEquivalent = std::move(key); }
    // Command unless set otherwise.
    EventModifierFlags keyEquivalentModifierMask() const { return m_keyEquivalentModifierMask; }
    void setKeyEquivalentModifierMask(EventModifierFlags mask) { m_keyEquivalentModifierMask = mask; }

    // The action by the platform's name of its selector ("copy:"); empty for none.
    const std::string& action() const { return m_action; }
    void setAction(std::string action) { m_action = std::move(action); }
    // None sends the action along the responder chain.
    std::shared_ptr<Responder> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<Responder> target) { m_target = std::move(target); }
    const foundation::Value& representedObject() const { return m_representedObject; }
    void setRepresentedObject(foundation::Value object) { m_representedObject = std::move(object); }

    // Drawn in the item's place; the item owns it, and the view (with those
    // below it) answers the item as its enclosingMenuItem().
    const std::shared_ptr<View>& view() const { return m_view; }
    void setView(std::shared_ptr<View> view);

    // The menu the item is in; none until added.
    std::shared_ptr<Menu> menu() const { return m_menu.lock(); }
    bool hasSubmenu() const { return m_submenu != nullptr; }
    const std::shared_ptr<Menu>& submenu() const { return m_submenu; }
    // A menu is the submenu of one item at most; the old submenu is let go.
    void setSubmenu(std::shared_ptr<Menu> submenu);
    // The item whose submenu holds this item.
    std::shared_ptr<MenuItemObject> parentItem() const;

    // The platform's answer: this is its menu's highlighted item. Subclasses may answer otherwise.
    virtual bool isHighlighted() const;

    // The object's identity, as hashed collections of items use it.
    std::size_t hash() const { return std::hash<const void*>()(this); }

    // The record an action's receiver is handed, pointing back at this item.
    MenuItem sender();

    // Sent before the item changes as a whole, on the changing thread.
    combine::PassthroughSubject<combine::Void> objectWillChange;

protected:
    MenuItemObject(std::string title, std::string action, std::string keyEquivalent);

private:
    friend class Menu;

    std::string m_title;
    std::optional<MenuItemAttributedTitle> m_attributedTitle;
    std::optional<graphics::Image> m_image;
    MenuItemState m_state = MenuItemState::Off;
    std::string m_toolTip;
    long m_tag = 0;
    int m_indentationLevel = 0;
    bool m_enabled = true;
    bool m_hidden = false;
    bool m_alternate = false;
    bool m_separator = false;
    std::string m_keyEquivalent;
    EventModifierFlags m_keyEquivalentModifierMask = kEventModifierFlagCommand;
    std::string m_action;
    std::weak_ptr<Responder> m_target;
    foundation::Value m_representedObject;
    std::shared_ptr<View> m_view;
    std::weak_ptr<Menu> m_menu;   // Set by the menu that takes the item.
    std::shared_ptr<Menu> m_submenu;
};

} // namespace platform::appkit

// MenuItem: one menu row written as a value: its title, image, indent, asynchronous action, submenu, and the modifiers of its storage.
#pragma once

// The action runs later on the main actor, after the menu has closed; an
// item may send a classic action by selector instead (action(selector,
// target)). Its key equivalent is text in its storage, resolved to the
// platform's key and mask when the item is made. makeMenuItems() makes one
// plain TNNSMenuItem: enabled when it can act (a selector its target
// answers, an action, or a submenu) and is not switched off (disabled, or
// not highlightable). An item with a markup row makes a hosted row instead:
// the markup adapted for menus, shown by a QXMenuItemHostingRow, the item
// enabled when it can act or takes clicks directly (allowsDirectInteraction).
// Main thread.
//
//     auto item = MenuItem("Mute", [] -> Async<void> { co_return; }).id("mute");
//     item.keyEquivalent("⌥⌘M");
//     item.modifierFlags(std::nullopt);           // no stored flags: a key always comes with command

#include <functional>
#include <optional>
#include <string>

#include "QXMarkupView.h"
#include "MenuResolvedKeyEquivalent.h"
#include "MenuView.h"
#include "platform/AppKit/Event.h"
#include "platform/Concurrency/Async.h"
#include "platform/CoreGraphics/Image.h"

namespace platform::appkit {
class MenuItemObject;
class Responder;
}

// An action without arguments or result, run on the main actor.
using MenuItemAction = std::function<platform::concurrency::Async<void>()>;
// The content of a submenu, evaluated when the submenu is built.
using MenuContent = std::function<AnyMenuView()>;
using MenuEventCallback = std::function<bool(const platform::appkit::Event&)>;
using MenuCallback = std::function<void()>;

struct MenuItemFields {
    std::optional<platform::graphics::Image> image;
    std::string title;
    int indent = 0;
    MenuItemAction action;
    bool allowsDirectInteraction = false;
    MenuContent subMenu;
    // Shown in place of the title.
    std::optional<QXMarkupView> qxMarkup;
};

// The event callback stored for the item's identity (in MenuStorage, not the
// storage the item carries); none when absent or of another type.
MenuEventCallback menuItemOnEventHandler(platform::appkit::MenuItemObject& item);

class MenuItem : public MenuComponent<MenuItem> {
public:
    explicit MenuItem(MenuItemFields fields, MenuIdentity identity = MenuIdentity::fresh())
        : m_fields(std::move(fields))
        , m_id(std::move(identity))
    {
    }
    explicit MenuItem(std::string title, MenuItemAction action = {})
        : MenuItem(MenuItemFields {.title = std::move(title), .action = std::move(action)})
    {
    }

    const std::optional<platform::graphics::Image>& image() const { return m_fields.image; }
    const std::string& title() const { return m_fields.title; }
    int indent() const { return m_fields.indent; }
    const MenuItemAction& action() const { return m_fields.action; }
    bool allowsDirectInteraction() const { return m_fields.allowsDirectInteraction; }
    const MenuContent& subMenu() const { return m_fields.subMenu; }
    const std::optional<QXMarkupView>& qxMarkup() const { return m_fields.qxMarkup; }

    MenuIdentity mID() const override { return m_id; }
    MenuItemObjects makeMenuItems() const override;
    // The one item of a row with markup: a HostingViewItem showing it.
    MenuItemObjects makeHostedMenuItems() const;

    // Stored modifiers; none removes them. Flags stored as empty are the one way to a key without command.
    MenuItem modifierFlags(std::optional<platform::appkit::EventModifierFlags> flags,
        platform::SourceLocation where = platform::SourceLocation::current()) const;
    MenuItem isAlternate(bool alternate, platform::SourceLocation where = platform::SourceLocation::current()) const;
    // A copy that sends `selector` to `target` (held weakly; none: along the responder chain).
    MenuItem action(std::string selector, std::weak_ptr<platform::appkit::Responder> target,
        platform::SourceLocation where = platform::SourceLocation::current()) const;
    MenuItem onEvent(MenuEventCallback callback, platform::SourceLocation where = platform::SourceLocation::current()) const;
    MenuItem onOpen(MenuCallback callback, platform::SourceLocation where = platform::SourceLocation::current()) const;
    MenuItem onClose(MenuCallback callback, platform::SourceLocation where = platform::SourceLocation::current()) const;

    // The stored target of the selector; none when absent, mistyped or gone.
    std::shared_ptr<platform::appkit::Responder> selectorTarget() const;
    // The stored key-equivalent text as the platform's key and mask.
    MenuResolvedKeyEquivalent resolvedKeyEquivalent() const;

protected:
    void assignID(const MenuIdentity& identity) override { m_id = identity; }

private:
    MenuItem storing(MenuStorageKey key, std::any value, platform::SourceLocation where) const;

    MenuItemFields m_fields;
    MenuIdentity m_id;
};

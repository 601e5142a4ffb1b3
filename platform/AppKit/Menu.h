// platform::appkit::Menu: a list of items shown together, nested through items' submenus, with its delegate and key equivalents.
#pragma once

// A menu owns its items and is owned by whoever shows it, or by the item
// whose submenu it is (its supermenu is that item's menu). The item methods
// are virtual so that a subclass may follow every change; an index outside
// the list, or an item that is in another menu already, is a fault of the
// caller and stops the process. The delegate is held weakly.
//
// With autoenablesItems (the default), update() sets each item's enabled
// state from the target its action would reach: enabled when there is one
// and it validates the item (or validates nothing). Tracking (opening,
// highlighting, closing) is driven from outside; this class keeps its
// results: the highlighted item and the cancellations asked. Main thread.
//
//     auto menu = Menu::create("Edit");
//     menu->addItem(MenuItemObject::create("Copy", "copy:", "c"));
//     menu->update();                       // "Copy" enabled only when something answers copy:
//     menu->performKeyEquivalent(commandC);  // sends copy: when it is

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Observation/AssociatedObjects.h"

namespace platform::appkit {

class Appearance;
class MenuDelegate;
class MenuWindow;

// The private object that draws an open menu, as the application reaches
// it by name: "_menuImplIfExists" of the menu, with its "lineHeight" and
// "setIgnoresMouseEvents:". Each of the three can be switched to missing,
// as on a system without it; callers then take their own fallback. It
// keeps the window the menu's rows are shown in, closed with it.
class MenuImpl {
public:
    MenuImpl();
    ~MenuImpl();
    MenuImpl(const MenuImpl&) = delete;
    MenuImpl& operator=(const MenuImpl&) = delete;

    static constexpr const char* kMenuImplMember = "_menuImplIfExists";
    static constexpr const char* kLineHeightMember = "lineHeight";
    static constexpr const char* kSetIgnoresMouseEventsMember = "setIgnoresMouseEvents:";
    static constexpr double kStandardLineHeight = 22;

    // None where "lineHeight" is missing.
    std::optional<double> lineHeight() const;
    void setLineHeight(double height) { m_lineHeight = height; }
    // False, and nothing changes, where "setIgnoresMouseEvents:" is missing.
    bool setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }

    // `member` is one of the three names above.
    static void setMissing(std::string_view member, bool missing);
    static bool isMissing(std::string_view member);

    // Orders in the window of `menu`'s rows: beside its item's row for a submenu whose supermenu shows one, else
    // at the top left of the main screen's visible frame.
    void showWindow(const std::shared_ptr<Menu>& menu);
    // None before showWindow().
    const std::shared_ptr<MenuWindow>& window() const { return m_window; }

private:
    double m_lineHeight = kStandardLineHeight;
    bool m_ignoresMouseEvents = false;
    std::shared_ptr<MenuWindow> m_window;
};

inline constexpr const char* kAccessibilityMenuRole = "AXMenu";

// To assistive technologies a menu is an element of the menu role, as
// whatever shows it lists it (a row among its children lists its submenu).
class Menu : public std::enable_shared_from_this<Menu>, public observation::AssociatedObjects, public AccessibilityObject {
public:
    static std::shared_ptr<Menu> create(std::string title = {});
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    const std::vector<std::shared_ptr<MenuItemObject>>& items() const { return m_items; }
    int numberOfItems() const { return int(m_items.size()); }
    std::shared_ptr<MenuItemObject> itemAtIndex(int index) const;
    // -1 when the item is not in this menu.
    int indexOfItem(const MenuItemObject& item) const;
    std::shared_ptr<MenuItemObject> itemWithTitle(std::string_view title) const;

    virtual void addItem(std::shared_ptr<MenuItemObject> item);
    // At 0 to numberOfItems().
    virtual void insertItem(std::shared_ptr<MenuItemObject> item, int index);
    // Nothing when the item is not in this menu.
    virtual void removeItem(const std::shared_ptr<MenuItemObject>& item);
    virtual void removeItemAtIndex(int index);
    virtual void removeAllItems();

    // The menu of the item whose submenu this is.
    std::shared_ptr<Menu> supermenu() const;
    std::shared_ptr<MenuItemObject> parentItem() const { return m_parentItem.lock(); }

    std::shared_ptr<MenuDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MenuDelegate> delegate) { m_delegate = std::move(delegate); }

    double minimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(double width) { m_minimumWidth = width; }
    bool autoenablesItems() const { return m_autoenablesItems; }
    void setAutoenablesItems(bool autoenables) { m_autoenablesItems = autoenables; }
    bool showsStateColumn() const { return m_showsStateColumn; }
    void setShowsStateColumn(bool shows) { m_showsStateColumn = shows; }
    // None: the system's menu font.
    const std::optional<graphics::Font>& font() const { return m_font; }
    void setFont(std::optional<graphics::Font> font) { m_font = std::move(font); }
    // None: the application's.
    const std::shared_ptr<const Appearance>& appearance() const { return m_appearance; }
    void setAppearance(std::shared_ptr<const Appearance> appearance) { m_appearance = std::move(appearance); }

    // The item under the highlight while the menu is tracked, as tracking sets it.
    std::shared_ptr<MenuItemObject> highlightedItem() const { return m_highlightedItem.lock(); }
    void setHighlightedItem(const std::shared_ptr<MenuItemObject>& item) { m_highlightedItem = item; }

    // Ends the tracking of this menu; the menu closes without a choice, and
    // so does every menu of the session that tracks it. Counts the requests,
    // and clears the highlight.
    virtual void cancelTracking();

    // The private "highlightItem:": moves the highlight of the open menu to
    // `item` (none: off every row) without telling the delegate. False, and
    // nothing changes, where the member is missing.
    static constexpr const char* kHighlightItemMember = "highlightItem:";
    bool highlightItem(const std::shared_ptr<MenuItemObject>& item);
    static void setHighlightItemMissing(bool missing);

    // The drawing object of the menu while a tracking session shows it;
    // none while closed, or where "_menuImplIfExists" is missing.
    MenuImpl* menuImplIfExists();
    // The same object, whether or not the private member is missing, for the platform's own use.
    MenuImpl* menuImpl() const { return m_impl.get(); }
    // The session's: made at open, kept until close.
    void setMenuImpl(std::unique_ptr<MenuImpl> impl) { m_impl = std::move(impl); }
    int cancelTrackingCount() const { return m_cancelTrackingCount; }

    // The delegate's menuNeedsUpdate, then automatic enabling when on.
    void update();
    // The first shown, enabled item (submenus searched in place) whose key
    // equivalent and mask are the key-down event's has its action sent;
    // true when one was found and sent. The menu is updated first.
    bool performKeyEquivalent(const Event& event);
    // Sends the item's action as choosing it does: nothing for a disabled item or one without action.
    void performActionForItemAtIndex(int index);

    std::shared_ptr<AccessibilityObject> accessibilityObjectPointer() override { return weak_from_this().lock(); }
    bool isAccessibilityElement() const override { return true; }
    std::string accessibilityRole() const override { return kAccessibilityMenuRole; }

protected:
    explicit Menu(std::string title);

private:
    friend class MenuItemObject;

    void take(MenuItemObject& item);
    void letGo(MenuItemObject& item);

    std::string m_title;
    std::vector<std::shared_ptr<MenuItemObject>> m_items;
    std::weak_ptr<MenuItemObject> m_parentItem;   // Set by the item that takes this menu as its submenu.
    std::weak_ptr<MenuDelegate> m_delegate;
    double m_minimumWidth = 0;
    bool m_autoenablesItems = true;
    bool m_showsStateColumn = true;
    std::optional<graphics::Font> m_font;
    std::shared_ptr<const Appearance> m_appearance;
    std::weak_ptr<MenuItemObject> m_highlightedItem;
    int m_cancelTrackingCount = 0;
    std::unique_ptr<MenuImpl> m_impl;
};

} // namespace platform::appkit

// TNMenuDelegate: the delegate of the menus built from values: their first build, what is open and highlighted, the Option key, and the clean-up after closing.
#pragma once

// A delegate wraps the delegate its menu had (wrappedDelegate), forwarding
// every call to it. At each open it builds a backing menu that still holds
// only its placeholder, records the row height, runs the items' open
// callbacks, watches the Option key every 0.1 s (rows redraw only when it
// changes) and gives each direct submenu that opens a child delegate of its
// own, which lives until that submenu closes and then gives the submenu its
// old delegate back. At each close it runs the close callbacks and lets a
// top-level menu clean up 0.3 s later, unless it is open again by then.
//
// The class-wide picture of tracking, which hosted rows draw from: the open
// menus (the interceptor's tracking handler is registered exactly while one
// is), the item highlighted, the one last highlighted, the one last reached
// by an arrow key, the one running its row-action animation. Items are held
// weakly. The owner keeps the delegate; a menu holds it weakly. Process-wide,
// unlocked: main thread only.
//
//     auto delegate = std::make_shared<TNMenuDelegate>();
//     delegate->wrappingDelegateWithMenu(*menu);      // the old delegate still hears everything

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/MenuDelegate.h"
#include "platform/Concurrency/Task.h"
#include "platform/Foundation/UUID.h"
#include "platform/Observation/NotificationCenter.h"

class TNHotkey;

namespace platform::appkit {
struct Event;
class MenuItemObject;
}

class TNMenuDelegate : public platform::appkit::MenuDelegate, public std::enable_shared_from_this<TNMenuDelegate> {
public:
    using Menu = platform::appkit::Menu;
    using MenuItemObject = platform::appkit::MenuItemObject;

    TNMenuDelegate() = default;
    ~TNMenuDelegate() override;

    bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open) { m_menuOpen = open; }
    bool subMenuOpen() const { return m_subMenuOpen; }
    void setSubMenuOpen(bool open) { m_subMenuOpen = open; }
    std::shared_ptr<platform::appkit::MenuDelegate> wrappedDelegate() const { return m_wrappedDelegate.lock(); }
    void setWrappedDelegate(std::weak_ptr<platform::appkit::MenuDelegate> delegate) { m_wrappedDelegate = std::move(delegate); }

    // Takes the menu's delegate as the wrapped one and becomes the menu's delegate.
    void wrappingDelegateWithMenu(Menu& menu);

    void menuNeedsUpdate(Menu& menu) override;
    void menuWillOpen(Menu& menu) override;
    void menuDidClose(Menu& menu) override;
    void menuWillHighlightItem(Menu& menu, MenuItemObject* item) override;
    bool menuUpdateItem(Menu& menu, MenuItemObject& item, int index, bool shouldCancel) override;
    bool menuHasKeyEquivalent(Menu& menu, const platform::appkit::Event& event,
        std::shared_ptr<platform::appkit::Responder>* target, std::string* action) override;

    // Cancels the tracking of every open menu; false, doing nothing, when none is open.
    static bool cancelTrackedMenus();

    // The item last announced as highlighted in any of our menus; none when none is.
    static std::shared_ptr<MenuItemObject> highlightedItem();
    static void setHighlightedItem(const std::shared_ptr<MenuItemObject>& item);
    // The last item announced that was not none.
    static std::shared_ptr<MenuItemObject> lastMenuItem();
    static void setLastMenuItem(const std::shared_ptr<MenuItemObject>& item);
    // The item the last arrow key highlighted; the one it replaces is told to update its emphasis.
    static std::shared_ptr<MenuItemObject> lastMenuItemHighlightedWithKeyboard();
    static void setLastMenuItemHighlightedWithKeyboard(const std::shared_ptr<MenuItemObject>& item);
    // The item running its row-action animation, and whether the row shows unhighlighted now.
    static std::shared_ptr<MenuItemObject> actionAnimationItem();
    static void setActionAnimationItem(const std::shared_ptr<MenuItemObject>& item);
    static bool actionAnimationUnhighlighting();
    static void setActionAnimationUnhighlighting(bool unhighlighting);

    // The menus between their open and their close, in the order they opened.
    static const std::vector<std::shared_ptr<Menu>>& openMenus();
    static const std::optional<platform::foundation::UUID>& trackingHandlerToken();
    // Seconds of uptime when the first of the open menus opened.
    static double firstOpenUptime();
    // Offered every event of a tracked menu while ours are open; true takes it
    // from the platform. In order: the pointer (a held press over hosted rows
    // becomes a click of their window), a left press letting every open menu
    // take the mouse again, then each open menu innermost first for the keys.
    static bool handleTrackingEvent(const platform::appkit::Event& event);
    // The pointer's share of it: a left press is remembered; an event of raw
    // type 21 over the visible window of a menu's hosted rows, from 0.25 s
    // after the first open, is taken, and while the left button is held (and
    // the last real press is over 0.5 s old) a click is posted to that window.
    static bool handleMouseEvent(const platform::appkit::Event& event);
    // One open menu's share: every key swallowed while a row animates; a key
    // equivalent runs its item, Return and Space the highlighted one, each
    // with the row's blink; anything else is offered to the highlighted row.
    static bool handleKeyEvent(const platform::appkit::Event& event, Menu& menu);
    // The row's own event callback (the one the item carries, else its
    // identity's) answers; false without one.
    static bool deliverEvent(const platform::appkit::Event& event, MenuItemObject& item);
    // The open menus, those without an open submenu first; otherwise in opening order.
    static std::vector<std::shared_ptr<Menu>> openMenusInnermostFirst();
    // Seconds of uptime of the last left press the handler saw; kept across opens.
    static double lastMouseDownUptime();

    // Suspends each hot key whose shortcut an item of an open menu stores as
    // its key-equivalent text (spaces and case aside), once however many
    // menus show it, and resumes those no open menu shows any more. Runs
    // after every change of the open menus and every rebuild of an open menu
    // of ours.
    static void syncSuspendedHotkeys();
    static std::vector<std::shared_ptr<TNHotkey>> suspendedHotkeys();

    // What a top-level open asks of the device lists: that they filter
    // anew (DeviceList::invalidateFilterCaches). The application sets it.
    static void setInvalidateFilterCaches(std::function<void()> invalidate);

    // The process-wide state back to its start, as a test's world ends.
    static void resetClassState();

private:
    void openMenu(Menu& menu);
    static void submenuWillOpen(const platform::observation::Notification& notice, const std::weak_ptr<Menu>& parentMenu,
        const std::weak_ptr<TNMenuDelegate>& parentDelegate);
    static void submenuDidClose(const std::shared_ptr<TNMenuDelegate>& child,
        const std::weak_ptr<TNMenuDelegate>& parentDelegate, const std::weak_ptr<Menu>& submenu,
        const std::weak_ptr<Menu>& parentMenu);
    static void openMenusDidChange(bool wereOpen);
    static void resetTrackingInputState();
    static void resetSuspendedHotkeys();

    bool m_menuOpen = false;
    bool m_subMenuOpen = false;
    std::weak_ptr<platform::appkit::MenuDelegate> m_wrappedDelegate;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_menuOpenObserver;
    std::optional<platform::concurrency::Task<void>> m_optionObserver;
};

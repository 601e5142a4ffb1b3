// platform::appkit::MenuTrackingSession and MenuTrackingEvent: the loop that tracks an open menu, and the events it is handed.
#pragma once

// A session opens a menu, moves the highlight through it and its submenus
// as the keys and the pointer ask, and closes them all when an item is
// chosen, on Escape or when a menu's cancelTracking() is sent. Every event
// goes through handleEvent, the private "handleEvent:" of the class
// "NSMenuTrackingSession", a hook slot that can be switched to missing as on
// a system without it. Its events are the private "_NSMenuTrackingEvent"
// wrappers, which answer the event they carry (none for one of their own).
// The platform's own handling behind the slot records what it was given,
// then acts on it: Down and Up move the highlight over the enabled rows of
// the innermost menu, Right opens the highlighted row's submenu at its first
// row, Left closes the innermost submenu, Return chooses, Escape closes; a
// mouse move highlights the row pointed at (pointAt) and a click chooses it.
//
// One order, as the delegate sees it. Opening: menuNeedsUpdate, menuWillOpen,
// the will-open notice, the menu's rows shown in a window of their own
// (MenuWindow.h), then (the top-level menu only) the begin-tracking
// notice. Highlighting: menuWillHighlightItem while the event that caused
// it is currentEvent() and the menu's highlightedItem is still the row left,
// then the highlight moves; a highlighted submenu row opens its submenu.
// Closing: the end-tracking notice, then innermost first each menu's
// menuDidClose and its did-close notice; a chosen item's action is sent after.
// Notices post on the default centre with the menu as object. The session
// runs the main run loop in the event-tracking mode (run()), where
// common-mode work goes on and default-mode work waits. Main thread.
//
//     auto session = MenuTrackingSession::create(menu);
//     session->open();                                     // the delegate fills the menu
//     session->handleEvent(MenuTrackingEvent(downArrow));  // handlers installed on the slot see it first
//     session->run(std::chrono::milliseconds(300));        // delayed work in the common modes runs
//     session->handleEvent(MenuTrackingEvent(escape));     // closed

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/Dispatch/Clock.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

class Menu;
class MenuItemObject;

inline constexpr const char* kMenuTrackingSessionClassName = "NSMenuTrackingSession";
inline constexpr const char* kMenuTrackingEventClassName = "_NSMenuTrackingEvent";
inline constexpr const char* kMenuWillOpenNotification = "NSMenuWillOpenNotification";
inline constexpr const char* kMenuDidCloseNotification = "NSMenuDidCloseNotification";
inline constexpr const char* kMenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";
inline constexpr const char* kMenuDidEndTrackingNotification = "NSMenuDidEndTrackingNotification";

// The platform's key codes the session acts on.
inline constexpr uint16_t kMenuKeyCodeReturn = 36;
inline constexpr uint16_t kMenuKeyCodeEscape = 53;
inline constexpr uint16_t kMenuKeyCodeLeftArrow = 123;
inline constexpr uint16_t kMenuKeyCodeRightArrow = 124;
inline constexpr uint16_t kMenuKeyCodeDownArrow = 125;
inline constexpr uint16_t kMenuKeyCodeUpArrow = 126;

class MenuTrackingEvent {
public:
    explicit MenuTrackingEvent(std::optional<Event> event) : m_event(std::move(event)) { }
    // The platform event carried; none for the session's own events.
    const std::optional<Event>& originalEvent() const { return m_event; }

private:
    std::optional<Event> m_event;
};

class MenuTrackingSession : public std::enable_shared_from_this<MenuTrackingSession> {
public:
    static std::shared_ptr<MenuTrackingSession> create(std::shared_ptr<Menu> menu);
    ~MenuTrackingSession();

    const std::shared_ptr<Menu>& menu() const { return m_menu; }

    // Opens the top-level menu; nothing when the session tracks already or has ended.
    void open();
    bool isTracking() const { return !m_openMenus.empty(); }
    // Outermost first.
    const std::vector<std::shared_ptr<Menu>>& openMenus() const { return m_openMenus; }
    // Closes every open menu without a choice; nothing when none is open.
    void cancel();
    // Runs the main run loop in the event-tracking mode for `duration`.
    void run(dispatch::Duration duration);

    // Through the slot, with the event it carries current: true when the event was handled.
    bool handleEvent(const MenuTrackingEvent& event);
    static runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>& handleEventHook();
    // A mouse move over `item`, a row of an open menu, through handleEvent.
    bool pointAt(const std::shared_ptr<MenuItemObject>& item);
    // A click on `item`, through handleEvent.
    bool click(const std::shared_ptr<MenuItemObject>& item);

    // The events the platform's own handling was given, in order.
    const std::vector<MenuTrackingEvent>& handledEvents() const { return m_handled; }

    // The event a session is handling now, for what its delegate calls ask
    // of the application's current event; none outside the handling.
    static std::optional<Event> currentEvent();
    // The session that tracks `menu` (or a menu it opened), if any.
    static std::shared_ptr<MenuTrackingSession> sessionTracking(const Menu& menu);

private:
    explicit MenuTrackingSession(std::shared_ptr<Menu> menu) : m_menu(std::move(menu)) { }

    bool handleByPlatform(const MenuTrackingEvent& event);
    void handleKey(const Event& event);
    void openMenu(const std::shared_ptr<Menu>& menu);
    void highlight(const std::shared_ptr<Menu>& menu, const std::shared_ptr<MenuItemObject>& item);
    void moveHighlight(int step);
    // Closes the menus deeper than `depth` (0: every submenu), innermost first.
    void closeMenusAbove(size_t depth);
    void closeMenu(const std::shared_ptr<Menu>& menu);
    void close(const std::shared_ptr<MenuItemObject>& chosen);
    void choose(const std::shared_ptr<MenuItemObject>& item);
    int depthOf(const MenuItemObject& item) const;

    std::shared_ptr<Menu> m_menu;
    std::vector<std::shared_ptr<Menu>> m_openMenus;
    std::vector<MenuTrackingEvent> m_handled;
    std::shared_ptr<MenuItemObject> m_pointed;   // The row under the pointer for the event being handled.
    bool m_ended = false;
    bool m_closing = false;
};

} // namespace platform::appkit

// platform::appkit::MenuTrackingSession and MenuTrackingEvent: the loop that tracks an open menu, and the events it is handed.
#pragma once

// So far the member the application hooks: every event of a tracked menu
// goes through handleEvent, the private "handleEvent:" of the class
// "NSMenuTrackingSession", a hook slot that can be switched to missing as
// on a system without it. Its events are the private "_NSMenuTrackingEvent"
// wrappers, which answer the event they carry (none for one of their own).
// The platform's own handling records what it was given and takes it.
// Opening, highlighting and closing come with the rest of the session.
// Main thread.
//
//     auto session = MenuTrackingSession::create(menu);
//     session->handleEvent(MenuTrackingEvent(keyDown));    // handlers installed on the slot see it first

#include <memory>
#include <optional>
#include <vector>

#include "platform/AppKit/Event.h"
#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::appkit {

class Menu;

inline constexpr const char* kMenuTrackingSessionClassName = "NSMenuTrackingSession";
inline constexpr const char* kMenuTrackingEventClassName = "_NSMenuTrackingEvent";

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

    const std::shared_ptr<Menu>& menu() const { return m_menu; }

    // Through the slot: true when the event was handled.
    bool handleEvent(const MenuTrackingEvent& event) { return handleEventHook()(*this, event); }
    static runtime::HookSlot<bool(MenuTrackingSession&, const MenuTrackingEvent&)>& handleEventHook();

    // The events the platform's own handling was given, in order.
    const std::vector<MenuTrackingEvent>& handledEvents() const { return m_handled; }

private:
    explicit MenuTrackingSession(std::shared_ptr<Menu> menu) : m_menu(std::move(menu)) { }

    std::shared_ptr<Menu> m_menu;
    std::vector<MenuTrackingEvent> m_handled;
};

} // namespace platform::appkit

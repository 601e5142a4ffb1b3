// platform::appkit::X11MenuGrab: grabs taken and given back with the menus, and the pointer and keys turned into the
// tracking session's moves.
#include "platform/AppKit/X11MenuGrab.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform::appkit {

// Acts only on the change between no menu and some menu, so it may be called repeatedly. Going
// from one front menu to another keeps the grab already taken.
void X11MenuGrab::sync(xcb_connection_t* connection, uint32_t frontMenu)
{
    if (frontMenu && !m_grabbing) {
        const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
        // With owner_events 0 the pointer's events are reported to `frontMenu` wherever it is, so
        // presses outside the menus arrive too.
        auto pointer = xcb_grab_pointer_reply(connection,
            xcb_grab_pointer(connection, 0, frontMenu, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                XCB_CURRENT_TIME),
            nullptr);
        auto keyboard = xcb_grab_keyboard_reply(connection,
            xcb_grab_keyboard(connection, 0, frontMenu, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        // One grab is enough to count as grabbing. If both are refused the flag stays false and
        // the next sync() tries again.
        m_grabbing = (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS) || (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS);
        std::free(pointer);
        std::free(keyboard);
    } else if (!frontMenu && m_grabbing) {
        release(connection);
    }
}

void X11MenuGrab::release(xcb_connection_t* connection)
{
    if (!m_grabbing)
        return;
    // Both are given back even if only one was obtained; the server ignores an ungrab from a
    // client without that grab.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    m_grabbing = false;
}

bool X11MenuGrab::handToMenu(const std::vector<std::shared_ptr<MenuWindow>>& menus, const Event& event, CGPoint screenPoint)
{
    // The session of the front menu shown, if it tracks: the menus' own loop takes the pointer and keys.
    auto session = !menus.empty() && menus.front()->menu() ? MenuTrackingSession::sessionTracking(*menus.front()->menu()) : nullptr;
    if (!session || !session->isTracking())
        return false;
    // Releases are taken but not passed to the session, so they do not reach a window whose press
    // went to the menu.
    if (event.isKeyEvent()) {
        if (event.type == EventType::KeyDown)
            session->handleEvent(MenuTrackingEvent(event));
        return true;
    }
    // The first window containing the point decides, even if none of its rows is hit, so a submenu
    // hides the rows of the menu it overlaps. This relies on `menus` being ordered front first.
    std::shared_ptr<MenuItemObject> under;
    bool overAMenu = false;
    for (const auto& window : menus) {
        if (!CGRectContainsPoint(window->frame(), screenPoint))
            continue;
        overAMenu = true;
        for (const auto& item : window->menu() ? window->menu()->items() : std::vector<std::shared_ptr<MenuItemObject>>()) {
            if (auto row = window->screenFrameOfItem(*item); row && CGRectContainsPoint(*row, screenPoint)) {
                under = item;
                break;
            }
        }
        break;
    }
    switch (event.type) {
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
        // The session hears of an item once, not on every motion over it. Leaving the rows stores
        // none, so coming back to the same item points at it again.
        if (under && under != m_pointedItem.lock())
            session->pointAt(under);
        m_pointedItem = under;
        break;
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
        // A press away from every menu closes them, as it does on any desktop.
        if (!overAMenu)
            session->cancel();
        break;
    case EventType::LeftMouseUp:
        // The release chooses, not the press, so an item can be reached by dragging. A release off
        // every row leaves the menus open.
        if (under)
            session->click(under);
        break;
    default:
        break;
    }
    // Events with no case above, such as scrolling, are still taken while a menu tracks.
    return true;
}

} // namespace platform::appkit

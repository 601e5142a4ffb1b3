// platform::appkit::X11MenuGrab: the pointer and keyboard held for the menus shown on the display, and what their
// tracking session takes instead of the event queue.
#pragma once

// The front menu window shown holds a pointer and keyboard grab, released once
// no menu is shown (and when the display closes). While the front menu's
// session tracks, it takes the keys and the pointer: the rows pointed at and
// clicked, a press away from every menu closing them. Main thread.

#include "platform/Foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

struct xcb_connection_t;

namespace platform::appkit {

struct Event;
class MenuItemObject;
class MenuWindow;

class X11MenuGrab {
public:
    // Grabs for the X11 window of the front menu shown, or gives the grab back when `frontMenu` is 0.
    void sync(xcb_connection_t* connection, uint32_t frontMenu);
    // The grab given back, as the display closes.
    void release(xcb_connection_t* connection);
    bool isGrabbing() const { return m_grabbing; }

    // Hands `event` at `screenPoint` to the session of the front one of `menus` (front to back) if it tracks:
    // true when it took the event.
    bool handToMenu(const std::vector<std::shared_ptr<MenuWindow>>& menus, const Event& event, CGPoint screenPoint);

private:
    bool m_grabbing = false;
    std::weak_ptr<MenuItemObject> m_pointedItem;
};

} // namespace platform::appkit

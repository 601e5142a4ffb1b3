// platform::appkit::X11StatusStrips: the strips made, moved and destroyed as the screens come and go.
#include "platform/AppKit/X11StatusStrips.h"

#include "platform/AppKit/X11ScreenLayout.h"
#include "platform/AppKit/X11Server.h"

#include <xcb/xcb.h>

#include <cmath>

namespace platform::appkit {

// Matches one X11 window to each screen by index: surplus windows are destroyed from the back of
// the vector, remaining ones are moved and resized in place, and missing ones are created, mapped
// and lowered. Calling it again with the same layout creates nothing new. A strip belongs to an
// index rather than to a particular screen, so a changed order of screens just moves the strips.
void X11StatusStrips::sync(const X11Server& server, const X11ScreenLayout& layout)
{
    xcb_connection_t* connection = server.connection;
    const auto& screens = layout.screens();
    while (m_windows.size() > screens.size()) {
        xcb_destroy_window(connection, m_windows.back());
        m_windows.pop_back();
    }
    for (size_t index = 0; index < screens.size(); ++index) {
        const CGRect frame = screens[index].frame;
        // Screen frames have their origin at the bottom left with y going up, so the top edge is
        // origin.y plus the height.
        const CGPoint topLeft = layout.rootPointOf(CGPointMake(frame.origin.x, frame.origin.y + frame.size.height));
        // The order x, y, width, height must follow the mask bits below; at scale 1.5 the 24 point
        // height becomes 36 pixels.
        const uint32_t geometry[] = {uint32_t(int32_t(topLeft.x)), uint32_t(int32_t(topLeft.y)),
            uint32_t(std::lround(frame.size.width * layout.scale())), uint32_t(std::lround(kHeight * layout.scale()))};
        if (index < m_windows.size()) {
            xcb_configure_window(connection, m_windows[index],
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, geometry);
            continue;
        }
        const uint32_t strip = xcb_generate_id(connection);
        // The strip is a bar of the desktop's own colour; status item windows stand in front of it.
        const uint32_t values[] = {0xfff2f2f4, 1, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, strip, server.root, int16_t(geometry[0]), int16_t(geometry[1]),
            uint16_t(geometry[2]), uint16_t(geometry[3]), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, server.visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        // The type is set before the map request, so it is already there when the window appears.
        const uint32_t dock = server.atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, strip, server.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        xcb_map_window(connection, strip);
        // Below every window of the application.
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(connection, strip, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        m_windows.push_back(strip);
    }
}

} // namespace platform::appkit

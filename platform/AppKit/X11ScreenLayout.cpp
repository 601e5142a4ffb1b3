// platform::appkit::X11ScreenLayout: the RandR monitors read, in root pixels, and turned into screens of points.
#include "platform/AppKit/X11ScreenLayout.h"

#include "platform/AppKit/X11Server.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace platform::appkit {

// Lists the monitors with the main one at the front, flips their root pixels into points measured
// upwards from the main one's bottom left, and stores them as a scene. The main monitor's root
// rectangle and the scale are kept beside it, and rootPointOf() and screenPointOf() convert with
// those two values, so points and screens agree. A layout is a snapshot: after the monitors change
// it has to be read again.
X11ScreenLayout X11ScreenLayout::read(const X11Server& server, Strip strip)
{
    xcb_connection_t* connection = server.connection;
    std::vector<CGRect> monitors;   // root pixels, the primary one first
    if (server.randrEvent) {
        auto reply = xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, server.root, 0), nullptr);
        if (reply) {
            bool primaryFound = false;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
                const CGRect rect = CGRectMake(it.data->x, it.data->y, it.data->width, it.data->height);
                // The monitor at the origin counts as main until a primary turns up; a primary
                // listed later is inserted in front of it, and one listed earlier stops the origin
                // test.
                const bool main = it.data->primary || (!primaryFound && it.data->x == 0 && it.data->y == 0);
                primaryFound = primaryFound || it.data->primary;
                if (main)
                    monitors.insert(monitors.begin(), rect);
                else
                    monitors.push_back(rect);
            }
            std::free(reply);
        }
    }
    // Also reached when the RandR reply fails or lists nothing, so front() below has a monitor to
    // return.
    if (monitors.empty()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        monitors.push_back(CGRectMake(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    }
    X11ScreenLayout layout;
    layout.m_scale = server.scale;
    layout.m_primaryRoot = monitors.front();
    const CGFloat scale = layout.m_scale;
    const CGRect primary = layout.m_primaryRoot;
    system::WindowServerScene& scene = layout.m_scene;
    scene.statusBarThickness = strip.height;
    uint32_t displayID = 1;
    for (const CGRect& monitor : monitors) {
        system::SceneScreen screen;
        const CGFloat top = primary.origin.y + primary.size.height;
        // At scale 2 beside a 3840x2160 primary at 0,0, a 1920x1080 monitor at 3840,0 becomes
        // 960x540 points at 1920,540.
        screen.frame = CGRectMake((monitor.origin.x - primary.origin.x) / scale,
            (top - monitor.origin.y - monitor.size.height) / scale, monitor.size.width / scale, monitor.size.height / scale);
        screen.visibleFrame = screen.frame;
        screen.visibleFrame.size.height -= strip.height;
        screen.displayID = displayID++;
        screen.backingScaleFactor = scale;
        scene.screens.push_back(screen);
    }
    scene.mainScreen = 0;
    const CGRect main = scene.screens.front().frame;
    // With 360 points of desktop area on a 600-point screen, half the width wins: the edge is at
    // 300.
    scene.statusItemsRightEdge = CGRectGetMaxX(main) - std::min(strip.desktopAreaWidth, main.size.width / 2);
    return layout;
}

CGPoint X11ScreenLayout::rootPointOf(CGPoint screenPoint) const
{
    // At scale 2 on a 2160-pixel-high primary at 0,0, the point 10,1070 is root pixel 20,20.
    return CGPointMake(m_primaryRoot.origin.x + screenPoint.x * m_scale,
        m_primaryRoot.origin.y + m_primaryRoot.size.height - screenPoint.y * m_scale);
}

CGPoint X11ScreenLayout::screenPointOf(int rootX, int rootY) const
{
    return CGPointMake((rootX - m_primaryRoot.origin.x) / m_scale,
        (m_primaryRoot.origin.y + m_primaryRoot.size.height - rootY) / m_scale);
}

} // namespace platform::appkit

// platform::appkit::X11ScreenLayout: the display's monitors from RandR as the platform's screens, and points converted
// between the screens' coordinates (points from the main screen's bottom left, y upwards) and the root's (pixels, y down).
#pragma once

// The primary monitor is the main screen; where none is primary, the one at
// the root's origin; without RandR, the root whole. Each screen keeps a strip
// of the strip's height at its top out of its visible frame; the status
// items end short of the main screen's right end by the strip's desktop
// area (never left of its middle).
//
//     auto layout = X11ScreenLayout::read(server, {.height = 24, .desktopAreaWidth = 360});
//     Screen::setScene(std::make_shared<system::WindowServerScene>(layout.scene()));

#include "platform/Foundation/Geometry.h"
#include "platform/System/WindowServerScene.h"

#include <vector>

namespace platform::appkit {

struct X11Server;

class X11ScreenLayout {
public:
    // The strip across each screen's top, in points.
    struct Strip {
        CGFloat height = 0;
        CGFloat desktopAreaWidth = 0;   // at the main screen's right end, left to the desktop
    };

    X11ScreenLayout() = default;
    [[nodiscard]] static X11ScreenLayout read(const X11Server& server, Strip strip);

    // The screens, the main one first.
    const std::vector<system::SceneScreen>& screens() const { return m_scene.screens; }
    const system::WindowServerScene& scene() const { return m_scene; }
    CGFloat scale() const { return m_scale; }

    // X11 root coordinates (pixels, y down) of a point of the screen coordinates, and back.
    CGPoint rootPointOf(CGPoint screenPoint) const;
    CGPoint screenPointOf(int rootX, int rootY) const;

private:
    system::WindowServerScene m_scene;
    CGRect m_primaryRoot {};   // the main screen in root pixels
    CGFloat m_scale = 1;
};

} // namespace platform::appkit

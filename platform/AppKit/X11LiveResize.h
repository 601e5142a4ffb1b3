// platform::appkit::X11LiveResize: a borderless resizable window resized by a person's drag of its edges or corners,
// as the window server resizes one: a press in a resize area starts a live resize, each drag proposes a frame, the
// release ends it.
#pragma once

// The display hands it every pointer event of a shown window before the
// event queue. A left press inside one of the window's resize areas (its
// getResizeEdgeAndCornerThicknesses(): an edge's band, and along it the
// corner's length, where the adjacent edge moves too) starts a live resize
// and is not posted; each drag then proposes the frame the moved edges give
// (resizeTowardsFrame(), with the drag as the current event), and the
// release ends the live resize. A titled window's frame is the window
// manager's to resize, and a window whose areas cannot be asked has none.
// Main thread.

#include <cstdint>
#include <optional>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

struct Event;
class Window;

class X11LiveResize {
public:
    struct Edges {
        bool left = false, right = false, top = false, bottom = false;
        bool any() const { return left || right || top || bottom; }
        bool operator==(const Edges&) const = default;
    };
    // The edges a press at `inWindow` (points from the bottom left) would move; none outside every resize area.
    static Edges edgesAt(const Window& window, CGPoint inWindow);

    // True when `event` (at `onScreen`, screen points) was taken for a resize of `window`.
    bool handle(Window& window, const Event& event, CGPoint onScreen);
    bool isResizing() const { return m_resize.has_value(); }

private:
    struct Resize {
        uint32_t windowNumber = 0;
        CGPoint start;
        CGRect startFrame;
        Edges edges;
    };
    std::optional<Resize> m_resize;
};

} // namespace platform::appkit

// platform::appkit::X11LiveResize: the resize areas a press is in, and the frames a drag of them proposes.
#include "platform/AppKit/X11LiveResize.h"

#include <algorithm>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"

namespace platform::appkit {

X11LiveResize::Edges X11LiveResize::edgesAt(const Window& window, CGPoint inWindow)
{
    const WindowStyleMask style = window.styleMask();
    if (!(style & kWindowStyleMaskResizable) || (style & kWindowStyleMaskTitled) || Window::resizeEdgeAndCornerThicknessesHook().isMissing())
        return {};
    // A pair an edge, right, top, left and bottom: the band's thickness, then the corner's length along it.
    Window::ResizeThicknesses areas {};
    window.getResizeEdgeAndCornerThicknesses(areas, false);
    const CGSize size = window.frame().size;
    const CGFloat x = inWindow.x, y = inWindow.y;
    if (x < 0 || y < 0 || x >= size.width || y >= size.height)
        return {};
    Edges edges;
    edges.right = areas[0] > 0 && x >= size.width - areas[0];
    edges.top = areas[2] > 0 && y >= size.height - areas[2];
    edges.left = areas[4] > 0 && x < areas[4];
    edges.bottom = areas[6] > 0 && y < areas[6];
    // Near an end of an edge's band the corner takes the adjacent edge along.
    if (edges.right || edges.left) {
        const CGFloat corner = edges.right ? areas[1] : areas[5];
        edges.top = edges.top || y >= size.height - corner;
        edges.bottom = edges.bottom || y < corner;
    }
    if (edges.top || edges.bottom) {
        const CGFloat corner = edges.top ? areas[3] : areas[7];
        edges.right = edges.right || x >= size.width - corner;
        edges.left = edges.left || x < corner;
    }
    if (edges.left && edges.right)
        edges.left = false;
    if (edges.top && edges.bottom)
        edges.bottom = false;
    return edges;
}

bool X11LiveResize::handle(Window& window, const Event& event, CGPoint onScreen)
{
    // A left press comes only with no resize under way: one whose window went without its release is dropped.
    if (event.type == EventType::LeftMouseDown)
        m_resize.reset();
    if (!m_resize) {
        if (event.type != EventType::LeftMouseDown)
            return false;
        const Edges edges = edgesAt(window, event.locationInWindow);
        if (!edges.any())
            return false;
        m_resize = Resize {window.windowNumber(), onScreen, window.frame(), edges};
        window.startLiveResize();
        return true;
    }
    if (m_resize->windowNumber != window.windowNumber())
        return false;
    const Resize& resize = *m_resize;
    switch (event.type) {
    case EventType::LeftMouseDragged: {
        const CGFloat dx = onScreen.x - resize.start.x;
        const CGFloat dy = onScreen.y - resize.start.y;
        CGRect proposed = resize.startFrame;
        if (resize.edges.right)
            proposed.size.width += dx;
        if (resize.edges.left) {
            proposed.origin.x += dx;
            proposed.size.width -= dx;
        }
        if (resize.edges.top)
            proposed.size.height += dy;
        if (resize.edges.bottom) {
            proposed.origin.y += dy;
            proposed.size.height -= dy;
        }
        proposed.size.width = std::max<CGFloat>(proposed.size.width, 1);
        proposed.size.height = std::max<CGFloat>(proposed.size.height, 1);
        window.resizeTowardsFrame(proposed, event);
        return true;
    }
    case EventType::LeftMouseUp:
        m_resize.reset();
        window.endLiveResize();
        return true;
    default:
        // Other buttons and moves while the left one is held belong to the resize too.
        return true;
    }
}

} // namespace platform::appkit

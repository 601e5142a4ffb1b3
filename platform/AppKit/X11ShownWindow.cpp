// platform::appkit::X11ShownWindow: an X11 window kept in step with a platform window, and its pixels: drawn off
// screen, compared row by row with what the server shows, and only the changed bands uploaded.
#include "platform/AppKit/X11ShownWindow.h"

#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/AppKit/X11ScreenLayout.h"
#include "platform/AppKit/X11Server.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"

#include <xcb/shm.h>
#include <xcb/xinput.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::appkit {

using graphics::Bitmap;

namespace {

// Mirrors a platform window in an X11 window and keeps its pixels current with few bytes sent.
// create() makes the window unmapped, place() titles, positions and maps it, and draw() does
// nothing before that. draw() renders into a fresh bitmap, compares it with m_drawn, the pixels
// drawn last, and passes the changed bands to send(), which uses shared memory or plain requests.
// repaint() sends from m_drawn without drawing. A change of size drops both m_drawn and the
// segment, since both are laid out for m_width by m_height.
struct PixelGeometry {
    CGPoint topLeft;   // root pixels
    int width;
    int height;
};

// The frame's origin is its bottom left, so the top edge is what converts to the X11 position. At
// scale 2 on a main screen 1080 points high with its root corner at 0,0, a 300x200 frame at
// 100,700 lands at 200,360 with 600x400 pixels. The lower clamp of 1 matters because X11 refuses a
// window without width or height.
PixelGeometry pixelGeometryOf(CGRect frame, const X11ScreenLayout& layout)
{
    const CGFloat scale = layout.scale();
    return {layout.rootPointOf(CGPointMake(frame.origin.x, frame.origin.y + frame.size.height)),
        std::clamp(int(std::lround(frame.size.width * scale)), 1, Bitmap::kMaxSide),
        std::clamp(int(std::lround(frame.size.height * scale)), 1, Bitmap::kMaxSide)};
}

void forViewTree(View& view, const std::function<void(View&)>& body)
{
    body(view);
    for (const auto& subview : view.subviews())
        forViewTree(*subview, body);
}

// Layers marked for display draw afresh, as a display cycle does; answers whether anything was marked or animates.
bool displayMarked(View& root)
{
    bool marked = false;
    // The walk goes on through the tree even once something is marked, because the remaining
    // layers must still be displayed and the views' flags cleared.
    forViewTree(root, [&](View& view) {
        marked = marked || view.needsDisplay();
        if (const auto& layer = view.layer()) {
            // Read before displayIfNeeded(), which deals with the layer's mark. A layer with
            // animation keys counts as marked at each call, so draw() keeps drawing while it has
            // them.
            marked = marked || layer->needsDisplay() || !layer->animationKeys().empty();
            layer->displayIfNeeded();
        }
        view.setNeedsDisplay(false);
    });
    return marked;
}

} // namespace

// Returns an unmapped window with its type, state and hints already set, as a window manager reads
// them when the window is mapped. The width and height members are left to place().
std::unique_ptr<X11ShownWindow> X11ShownWindow::create(X11Server& server, const std::shared_ptr<Window>& window, const X11ScreenLayout& layout)
{
    xcb_connection_t* connection = server.connection;
    std::unique_ptr<X11ShownWindow> shown(new X11ShownWindow(server));
    const PixelGeometry geometry = pixelGeometryOf(window->frame(), layout);
    shown->m_window = window;
    // Windows without a title bar bypass the window manager, which then neither decorates nor
    // places them.
    shown->m_overrideRedirect = !(window->styleMask() & kWindowStyleMaskTitled);
    shown->m_xWindow = xcb_generate_id(connection);
    shown->m_translucent = server.argbVisual && !window->isOpaque();
    shown->m_depth = shown->m_translucent ? 32 : 24;
    const uint32_t xWindow = shown->m_xWindow;
    const uint32_t overrideRedirect = shown->m_overrideRedirect ? 1u : 0u;
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS
        | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
        | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
    if (shown->m_translucent) {
        // A depth other than the root's needs a border pixel and a colormap of its own visual.
        const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
        // X11 takes the values in the order of their mask bits, lowest first, so a new attribute
        // must go in at its bit's position.
        const uint32_t values[] = {0, 0, overrideRedirect, events, server.argbColormap};
        xcb_create_window(connection, 32, xWindow, server.root, int16_t(geometry.topLeft.x), int16_t(geometry.topLeft.y),
            uint16_t(geometry.width), uint16_t(geometry.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, server.argbVisual, mask, values);
        // A graphics context fits one depth, so this one needs a 32-bit window to be made on; it
        // stays in the server struct for later windows.
        if (!server.argbGC) {
            server.argbGC = xcb_generate_id(connection);
            xcb_create_gc(connection, server.argbGC, xWindow, 0, nullptr);
        }
    } else {
        const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
        const uint32_t values[] = {0xffeeeef2, overrideRedirect, events};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, xWindow, server.root, int16_t(geometry.topLeft.x),
            int16_t(geometry.topLeft.y), uint16_t(geometry.width), uint16_t(geometry.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            server.visual, mask, values);
    }
    if (server.xinputOpcode) {
        // The pointer through XInput 2 as well, for the scroll valuators of its motions: the server then gives this
        // client the window's presses, releases and motions as XInput events alone.
        struct {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
            XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_MOTION};
        xcb_input_xi_select_events(connection, xWindow, 1, &mask.head);
    }
    if (!shown->m_overrideRedirect) {
        // With this protocol listed, the window manager sends a message on close instead of
        // cutting the client off.
        const uint32_t deleteWindow = server.atom("WM_DELETE_WINDOW");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, server.atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        const bool utility = (window->styleMask() & kWindowStyleMaskUtilityWindow) || window->level() >= kFloatingWindowLevel;
        const uint32_t type = server.atom(utility ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, server.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        if (window->level() >= kFloatingWindowLevel) {
            // Written straight as a property because the window is not mapped yet; for a mapped
            // one the window manager expects a client message.
            const uint32_t above = server.atom("_NET_WM_STATE_ABOVE");
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, server.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
        }
        // WM_NORMAL_HINTS: the program chose the position; a window that does not resize has one size.
        std::array<uint32_t, 18> hints {};
        hints[0] = 4 | 2;   // PPosition | PSize
        if (!(window->styleMask() & kWindowStyleMaskResizable)) {
            hints[0] |= 16 | 32;   // PMinSize | PMaxSize
            // Words 5 and 6 are the least width and height, 7 and 8 the greatest; equal pairs
            // leave one size.
            hints[5] = hints[7] = uint32_t(geometry.width);
            hints[6] = hints[8] = uint32_t(geometry.height);
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
            uint32_t(hints.size()), hints.data());
    }
    static const char kClass[] = "tonara\0Tonara";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass, kClass);
    return shown;
}

// Frees the shared memory but does not destroy the X11 window, which takes destroy() while the
// connection is open.
X11ShownWindow::~X11ShownWindow()
{
    releaseSharedMemory();
}

void X11ShownWindow::releaseSharedMemory()
{
    if (!m_shmData)
        return;
    // Once the server is gone there is nothing to detach there, but the mapping in this process
    // still has to go.
    if (!m_serverGone)
        xcb_shm_detach(m_server.connection, m_shmSegment);
    shmdt(m_shmData);
    // The null pointer makes a second release do nothing, as when the destructor follows
    // destroy(), and lets send() build a new segment.
    m_shmData = nullptr;
}

void X11ShownWindow::destroy()
{
    releaseSharedMemory();
    xcb_destroy_window(m_server.connection, m_xWindow);
}

// Compares the window with what was last applied and sends the differences, so a call without a
// change makes no request. Until the window is mapped, title and geometry count as changed.
void X11ShownWindow::place(const Window& window, const X11ScreenLayout& layout)
{
    xcb_connection_t* connection = m_server.connection;
    if (window.title() != m_title || !m_mapped) {
        m_title = window.title();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_xWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            uint32_t(m_title.size()), m_title.data());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, m_xWindow, m_server.atom("_NET_WM_NAME"), m_server.atom("UTF8_STRING"),
            8, uint32_t(m_title.size()), m_title.data());
    }
    const CGRect frame = window.frame();
    if (!CGRectEqualToRect(frame, m_frame) || !m_mapped) {
        const PixelGeometry geometry = pixelGeometryOf(frame, layout);
        const uint32_t values[] = {uint32_t(int32_t(geometry.topLeft.x)), uint32_t(int32_t(geometry.topLeft.y)),
            uint32_t(geometry.width), uint32_t(geometry.height)};
        xcb_configure_window(connection, m_xWindow,
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        m_frame = frame;
        // A move keeps the old pixels for comparison. A new size makes the rows incomparable, and
        // without m_drawn the next draw() sends every row.
        if (geometry.width != m_width || geometry.height != m_height) {
            m_width = geometry.width;
            m_height = geometry.height;
            m_drawn.reset();
            releaseSharedMemory();
        }
        m_needsDraw = true;
    }
    if (!m_mapped) {
        xcb_map_window(connection, m_xWindow);
        m_mapped = true;
    }
}

// Reads the pixels back from the server and waits for the reply, so the result is what the server
// holds and not m_drawn.
Result<Bitmap> X11ShownWindow::capture() const
{
    xcb_connection_t* connection = m_server.connection;
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_xWindow, 0, 0, uint16_t(m_width), uint16_t(m_height), ~0u), &error);
    if (!reply) {
        std::free(error);
        return x11DisplayError("the X11 server did not return the window's image");
    }
    auto bitmap = Bitmap::create(m_width, m_height);
    const size_t rowBytes = size_t(m_width) * 4;
    if (!bitmap || size_t(xcb_get_image_data_length(reply)) < rowBytes * size_t(m_height)) {
        std::free(reply);
        return x11DisplayError("the X11 server returned a short image");
    }
    const uint8_t* pixels = xcb_get_image_data(reply);
    for (int row = 0; row < m_height; ++row) {
        uint8_t* line = bitmap->mutableData() + size_t(row) * bitmap->stride();
        std::memcpy(line, pixels + size_t(row) * rowBytes, rowBytes);
        // The fourth byte of a 24-bit window's pixel has no defined value; it is set for 32-bit
        // windows as well, so a capture comes back opaque.
        for (int x = 0; x < m_width; ++x)
            line[x * 4 + 3] = 0xff;
    }
    bitmap->didWritePixels();
    std::free(reply);
    return std::move(bitmap).value();
}

// Returns how many rows were uploaded, counting a band's height whatever its width; 0 when nothing
// was due or nothing differed.
size_t X11ShownWindow::draw(dispatch::Duration redrawAfter, CGFloat scale)
{
    auto window = m_window.lock();
    if (!window || !m_mapped)
        return 0;
    // Asked ahead of the test below and not inside it, since the walk also displays the layers and
    // clears the marks.
    const bool marked = window->contentView() && displayMarked(*window->contentView());
    const auto now = dispatch::MonotonicClock::now();
    // Skipping takes all four: no request from place() or repaint(), no mark, pixels at hand, and
    // those younger than redrawAfter.
    if (!m_needsDraw && !marked && m_drawn && now - m_drawnAt < redrawAfter)
        return 0;
    m_needsDraw = false;
    m_drawnAt = now;
    auto bitmap = Bitmap::create(m_width, m_height);
    if (!bitmap)
        return 0;
    {
        graphics::CairoDrawingContext context(*bitmap);
        context.scale(scale, scale);
        // An opaque screen has no alpha: what the window leaves clear shows the window colour of its appearance,
        // under the window's own background colour (a clear one, as markup windows have, shows it whole). A
        // translucent window keeps its alpha for the compositor.
        if (!m_translucent) {
            const auto content = window->contentView();
            const auto appearance = content ? content->effectiveAppearance() : nullptr;
            const DynamicColor windowColour = SystemColors::windowBackgroundColor();
            const CGRect all = CGRectMake(0, 0, m_frame.size.width, m_frame.size.height);
            context.setFillColor((appearance ? windowColour.resolvedFor(*appearance) : windowColour.resolved()).withAlpha(1));
            context.beginPath();
            context.addRect(all);
            context.fillPath();
            if (const auto& own = window->backgroundColor(); own && own->alpha > 0) {
                context.setFillColor(*own);
                context.beginPath();
                context.addRect(all);
                context.fillPath();
            }
        }
        drawWindow(*window, context, m_frame);
    }
    // Only the bands of rows that differ from what the server shows travel, each cut to its changed columns.
    const size_t rowBytes = size_t(m_width) * 4;
    // The new bitmap takes its place before anything is sent, because send() reads m_drawn.
    // Without a previous one, every row counts as different.
    const std::optional<Bitmap> previous = std::exchange(m_drawn, std::move(*bitmap));
    const Bitmap* before = previous ? &*previous : nullptr;
    auto rowDiffers = [&](int row) {
        return !before
            || std::memcmp(before->data() + size_t(row) * before->stride(), m_drawn->data() + size_t(row) * m_drawn->stride(), rowBytes) != 0;
    };
    size_t sent = 0;
    // Neighbouring changed rows join into one band that covers the columns of them all: if row 3
    // differs in columns 10 to 20 and row 4 in 15 to 40, send(10, 3, 31, 2) follows.
    for (int row = 0; row < m_height;) {
        if (!rowDiffers(row)) {
            ++row;
            continue;
        }
        const int top = row;
        int left = m_width, right = 0;
        while (row < m_height && rowDiffers(row)) {
            const auto* drawnRow = reinterpret_cast<const uint32_t*>(m_drawn->data() + size_t(row) * m_drawn->stride());
            const auto* shownRow = before ? reinterpret_cast<const uint32_t*>(before->data() + size_t(row) * before->stride()) : nullptr;
            // Narrowed from both ends; with nothing to compare, the full width stays. The row is
            // known to differ, so each scan stops at a changed pixel.
            int first = 0, last = m_width - 1;
            if (shownRow) {
                while (first < last && drawnRow[first] == shownRow[first])
                    ++first;
                while (last > first && drawnRow[last] == shownRow[last])
                    --last;
            }
            left = std::min(left, first);
            right = std::max(right, last + 1);
            ++row;
        }
        sent += send(left, top, right - left, row - top);
    }
    return sent;
}

// Uploads a rectangle of m_drawn and returns its height. The caller has to keep the rectangle
// inside the window. xcb queues the requests, and nothing here flushes them.
size_t X11ShownWindow::send(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !m_drawn)
        return 0;
    xcb_connection_t* connection = m_server.connection;
    const Bitmap& bitmap = *m_drawn;
    const uint32_t gc = m_translucent ? m_server.argbGC : m_server.gc;
    const size_t rowBytes = size_t(m_width) * 4;
    if (m_server.sharedMemory && !m_shmData) {
        // Room for the whole window, made at the first upload and reused until the size changes.
        // If it cannot be had, m_shmData stays null and the rectangle goes as plain requests.
        m_shmId = shmget(IPC_PRIVATE, rowBytes * size_t(m_height), IPC_CREAT | 0600);
        void* data = m_shmId >= 0 ? shmat(m_shmId, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (data != reinterpret_cast<void*>(-1)) {
            m_shmData = static_cast<uint8_t*>(data);
            m_shmSegment = xcb_generate_id(connection);
            xcb_shm_attach(connection, m_shmSegment, uint32_t(m_shmId), 1);
        }
        // Marked for removal now: it goes once both sides let go of it.
        if (m_shmId >= 0)
            shmctl(m_shmId, IPC_RMID, nullptr);
    }
    if (m_shmData) {
        // Rows are copied to their places in the full-window layout, so the request names the same
        // x and y for source and target.
        for (int row = y; row < y + height; ++row)
            std::memcpy(m_shmData + size_t(row) * rowBytes + size_t(x) * 4, bitmap.data() + size_t(row) * bitmap.stride() + size_t(x) * 4,
                size_t(width) * 4);
        xcb_shm_put_image(connection, m_xWindow, gc, uint16_t(m_width), uint16_t(m_height), uint16_t(x), uint16_t(y), uint16_t(width),
            uint16_t(height), int16_t(x), int16_t(y), m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_shmSegment, 0);
        return size_t(height);
    }
    // A request may carry at most the server's maximum length (in 4-byte units), less its header.
    const size_t stripBytes = size_t(width) * 4;
    // At 65535 units this gives 262076 bytes; a band 800 pixels wide takes 3200 a row, so 81 rows
    // fit, and 200 rows go as 81, 81 and 38.
    const size_t maximumBytes = size_t(xcb_get_maximum_request_length(connection)) * 4 - 64;
    const int rowsPerStrip = int(std::max<size_t>(1, maximumBytes / stripBytes));
    std::vector<uint8_t> strip;
    for (int top = y; top < y + height; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, y + height - top);
        strip.resize(stripBytes * size_t(rows));
        // The server expects rows packed at the strip's own width, so the rest of each bitmap row
        // is left out.
        for (int row = 0; row < rows; ++row)
            std::memcpy(strip.data() + size_t(row) * stripBytes, bitmap.data() + size_t(top + row) * bitmap.stride() + size_t(x) * 4, stripBytes);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_xWindow, gc, uint16_t(width), uint16_t(rows), int16_t(x), int16_t(top), 0,
            m_depth, uint32_t(strip.size()), strip.data());
    }
    return size_t(height);
}

// Sends an area again from the last drawn pixels, which costs no drawing. With none at hand it
// leaves the work to the next draw().
size_t X11ShownWindow::repaint(int x, int y, int width, int height)
{
    if (!m_drawn) {
        m_needsDraw = true;
        return 0;
    }
    // Clamped first, so the width left over cannot turn negative: in a window 400 wide, 100
    // columns from 350 shrink to 50, and from 400 to none, which send() turns away.
    x = std::clamp(x, 0, m_width);
    y = std::clamp(y, 0, m_height);
    return send(x, y, std::min(width, m_width - x), std::min(height, m_height - y));
}

} // namespace platform::appkit

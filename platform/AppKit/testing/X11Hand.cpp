// platform::appkit::testing::X11Hand: XTEST's fake input, each act followed by a round trip and the display's serving.
#include "platform/AppKit/testing/X11Hand.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform::appkit::testing {
namespace {

// Evdev positions of a US layout's letters, a to z.
constexpr uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Sends fake pointer and key events over its own connection to the server, then lets the display
// under test read and serve the results. The acts queue their requests through fake() and end in
// settle(), which waits for the server, drains the display's events and runs the serve callback.
// Screen points go through the display's rootPointOf(), so the hand and the display agree on
// coordinates. captureScreen() and rootOrigin() ask the server directly and do not settle first.
Error handError(std::string message)
{
    return Error {"platform.appkit.testing", 1, std::move(message)};
}

} // namespace

X11Hand::X11Hand(X11Display& display, const std::string& displayName, std::function<void()> serve)
    : m_display(display), m_serve(std::move(serve)), m_connection(xcb_connect(displayName.c_str(), nullptr))
{
    // The setup may be read only on a working connection; otherwise m_root stays 0.
    if (isConnected())
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

X11Hand::~X11Hand()
{
    // xcb_connect returns an object even when connecting fails, and that object too has to be
    // released with xcb_disconnect.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11Hand::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

void X11Hand::settle()
{
    m_display.frame();
    // The server answers requests of one connection in order, so this reply shows that it has
    // processed the fake input before it. Waiting for it also flushes the queued requests; the
    // answer itself is unused.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // What the acts caused is read whole before anything is delivered: a tracking loop finds the release queued.
    // Serving may show or move windows, whose own events come after.
    for (int round = 0; round < 2; ++round) {
        while (m_display.waitForEvents(30)) {
        }
        m_serve();
        m_display.frame();
    }
}

void X11Hand::fake(uint8_t type, uint8_t detail, int16_t x, int16_t y)
{
    // Motion with detail 0 is absolute, and naming the root makes x and y root coordinates.
    xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE, x, y, 0);
}

void X11Hand::moveTo(CGPoint screenPoint)
{
    const CGPoint at = m_display.rootPointOf(screenPoint);
    fake(XCB_MOTION_NOTIFY, 0, int16_t(at.x), int16_t(at.y));
    settle();
}

void X11Hand::click(uint8_t button)
{
    fake(XCB_BUTTON_PRESS, button);
    fake(XCB_BUTTON_RELEASE, button);
    settle();
}

void X11Hand::drag(CGPoint from, CGPoint to)
{
    moveTo(from);
    fake(XCB_BUTTON_PRESS, 1);
    // A first step short of any drag threshold, then the rest of the way.
    for (const CGFloat along : {CGFloat(0.05), CGFloat(0.5), CGFloat(1)}) {
        // A drag from x 100 to x 200 passes through 105, 150 and 200, each converted to a root
        // point.
        const CGPoint at = m_display.rootPointOf(CGPointMake(from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along));
        fake(XCB_MOTION_NOTIFY, 0, int16_t(at.x), int16_t(at.y));
    }
    fake(XCB_BUTTON_RELEASE, 1);
    settle();
}

void X11Hand::key(uint8_t evdev, bool shift)
{
    // X11 keycodes are the evdev positions moved up by 8.
    if (shift)
        fake(XCB_KEY_PRESS, kLeftShift + 8);
    fake(XCB_KEY_PRESS, uint8_t(evdev + 8));
    fake(XCB_KEY_RELEASE, uint8_t(evdev + 8));
    if (shift)
        fake(XCB_KEY_RELEASE, kLeftShift + 8);
    settle();
}

void X11Hand::type(std::string_view text)
{
    // Every character is settled before the next one; characters without a branch here are
    // skipped.
    for (const char c : text) {
        if (c >= 'a' && c <= 'z')
            key(kLetters[c - 'a']);
        else if (c >= 'A' && c <= 'Z')
            key(kLetters[c - 'A'], true);
        else if (c >= '1' && c <= '9')
            key(uint8_t(2 + (c - '1')));
        else if (c == '0')
            key(11);
        else if (c == ' ')
            key(57);
    }
}

Result<graphics::Bitmap> X11Hand::captureScreen() const
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr);
    if (!reply)
        return handError("the X11 server did not return the screen's image");
    auto bitmap = graphics::Bitmap::create(width, height);
    const size_t rowBytes = size_t(width) * 4;
    // The copy below takes four bytes a pixel, so a shorter image is refused: 800 by 600 needs
    // 1,920,000 bytes.
    if (!bitmap || size_t(xcb_get_image_data_length(reply)) < rowBytes * size_t(height)) {
        std::free(reply);
        return handError("the X11 server returned a short image of the screen");
    }
    const uint8_t* pixels = xcb_get_image_data(reply);
    for (int row = 0; row < height; ++row) {
        // Rows are copied one by one because the bitmap's stride may be larger than the server's
        // row.
        uint8_t* line = bitmap->mutableData() + size_t(row) * bitmap->stride();
        std::memcpy(line, pixels + size_t(row) * rowBytes, rowBytes);
        // The fourth byte need not hold a meaningful alpha in the root's image, so each pixel is
        // made opaque.
        for (int x = 0; x < width; ++x)
            line[x * 4 + 3] = 0xff;
    }
    bitmap->didWritePixels();
    std::free(reply);
    return std::move(bitmap).value();
}

CGPoint X11Hand::rootOrigin(uint32_t xWindow) const
{
    auto reply = xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, xWindow, m_root, 0, 0), nullptr);
    // A failed request, such as one for a destroyed window, gives -1, -1.
    if (!reply)
        return CGPointMake(-1, -1);
    const CGPoint at = CGPointMake(reply->dst_x, reply->dst_y);
    std::free(reply);
    return at;
}

} // namespace platform::appkit::testing

// platform::graphics::X11Window: xcb window creation, mapping, image upload in strips, and read-back.
#include "platform/CoreGraphics/X11Window.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::graphics {
namespace {

// Opens an X11 window through xcb, copies bitmap pixels into it and reads them back. open() checks
// the size and the screen's pixel layout first, so present() and capture() can move rows as plain
// 4-byte pixels without converting them. The window object it returns owns the connection, window
// and graphics context until its destructor, while every earlier exit from open() after connecting
// has to disconnect by itself. The width and height given to open() are kept as they were and
// bound both copies. Failures come back as errors with one domain and code, told apart by their
// message alone.
Error windowError(std::string message)
{
    return Error{kGraphicsErrorDomain, 2, std::move(message)};
}

// Depth and storage size are separate things in X11: a server may keep 24-bit colour in 24 or in
// 32 bits a pixel, and only the second fits the 4-byte copies below. A depth the server does not
// list counts as unsuitable.
bool screenHasThirtyTwoBitPixels(const xcb_setup_t* setup, uint8_t depth)
{
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32;
    }
    return false;
}

} // namespace

Result<std::unique_ptr<X11Window>> X11Window::open(const std::string& displayName, int width, int height,
    const std::string& title)
{
    if (width < 1 || height < 1 || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
        return windowError("window size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range");
    // getenv() returns null for an unset variable, so the next test covers null as well as an
    // empty value.
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name)
        return windowError("no X11 display: none named and DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // released.
        xcb_disconnect(connection);
        return windowError(std::string("cannot connect to the X11 display ") + name);
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // present() sends bitmap bytes as they lie in memory, so the server must take 4-byte pixels
    // with the low byte first; another layout would give wrong colours or sheared rows.
    if (!screen || screen->root_depth != 24 || !screenHasThirtyTwoBitPixels(setup, 24)
        || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        xcb_disconnect(connection);
        return windowError(std::string("the X11 display ") + name + " has no 24-bit screen with 32-bit little-endian pixels");
    }

    const uint32_t window = xcb_generate_id(connection);
    const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK;
    // The values must follow the order of the mask's bits, lowest first: background pixel, then
    // events. Structure and exposure events are what the wait below depends on; without them it
    // would never see the window appear.
    const uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t>(width),
        static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<uint32_t>(title.size()), title.data());
    const uint32_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    xcb_map_window(connection, window);
    // xcb only queues requests, and waiting for an event does not send them, so without this flush
    // the loop could wait for a window the server has not heard of.
    xcb_flush(connection);

    // Drawing into a window that is not yet viewable is lost; wait for the server to say it is mapped.
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        const uint8_t type = event->response_type & ~0x80;
        std::free(event);
        if (type == XCB_MAP_NOTIFY || type == XCB_EXPOSE)
            break;
    }
    // The loop also ends when xcb_wait_for_event() returns null on a lost connection; this tells
    // that case from a mapped window.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return windowError(std::string("the X11 display ") + name + " closed the connection");
    }
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<X11Window>(new X11Window(connection, window, gc, width, height));
}

X11Window::X11Window(xcb_connection_t* connection, uint32_t window, uint32_t gc, int width, int height)
    : m_connection(connection), m_window(window), m_gc(gc), m_width(width), m_height(height)
{
}

X11Window::~X11Window()
{
    // Freeing and destroying are requests that need the connection, so disconnecting comes last.
    xcb_free_gc(m_connection, m_gc);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
}

Result<void> X11Window::present(const Bitmap& bitmap)
{
    const int width = std::min(bitmap.width(), m_width);
    const int height = std::min(bitmap.height(), m_height);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // A request may carry at most the server's maximum length (in 4-byte units), less its header.
    const size_t maximumBytes = static_cast<size_t>(xcb_get_maximum_request_length(m_connection)) * 4 - 64;
    // With a limit of 65535 units, maximumBytes is 262076; a 352-pixel row takes 1408 bytes, so
    // 186 rows fit and a 149-row window goes in one strip. The minimum of 1 keeps the loop
    // advancing.
    const int rowsPerStrip = static_cast<int>(std::max<size_t>(1, maximumBytes / rowBytes));
    std::vector<uint8_t> strip;
    for (int top = 0; top < height; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, height - top);
        // The last strip may hold fewer rows, and the vector's size is also the length sent, so it
        // is set for each strip. Rows are packed here because the bitmap's lie stride() bytes
        // apart and may be wider than the window.
        strip.resize(rowBytes * rows);
        for (int row = 0; row < rows; ++row)
            std::memcpy(strip.data() + row * rowBytes, bitmap.data() + static_cast<size_t>(top + row) * bitmap.stride(), rowBytes);
        // Checking each strip waits for the server to have drawn it, so the window shows it when this returns.
        const xcb_void_cookie_t cookie = xcb_put_image_checked(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc,
            static_cast<uint16_t>(width), static_cast<uint16_t>(rows), 0, static_cast<int16_t>(top), 0, 24,
            static_cast<uint32_t>(strip.size()), strip.data());
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            return windowError("the X11 server refused the image");
        }
    }
    // xcb_request_check() also returns null when the connection has died, so a clean loop alone
    // does not prove that the image arrived.
    if (xcb_connection_has_error(m_connection))
        return windowError("the X11 connection is broken");
    return {};
}

Result<Bitmap> X11Window::capture()
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0, static_cast<uint16_t>(m_width),
            static_cast<uint16_t>(m_height), ~0u),
        &error);
    if (!reply) {
        // The error stays null when the connection itself failed; free() accepts that.
        std::free(error);
        return windowError("the X11 server did not return the window's image");
    }
    auto bitmap = Bitmap::create(m_width, m_height);
    if (!bitmap) {
        std::free(reply);
        return bitmap.error();
    }
    const uint8_t* pixels = xcb_get_image_data(reply);
    const size_t length = static_cast<size_t>(xcb_get_image_data_length(reply));
    const size_t rowBytes = static_cast<size_t>(m_width) * 4;
    // The copy below reads m_height full rows, so a shorter reply must be turned away first. Rows
    // of 4-byte pixels need no padding, which is why they lie exactly rowBytes apart.
    if (length < rowBytes * m_height) {
        std::free(reply);
        return windowError("the X11 server returned a short image");
    }
    uint8_t* target = bitmap->mutableData();
    for (int row = 0; row < m_height; ++row) {
        uint8_t* line = target + static_cast<size_t>(row) * bitmap->stride();
        std::memcpy(line, pixels + row * rowBytes, rowBytes);
        // The screen has no alpha: every pixel read back is opaque.
        for (int x = 0; x < m_width; ++x)
            line[x * 4 + 3] = 0xff;
    }
    bitmap->didWritePixels();
    // pixels points into the reply, so the reply is freed only after the last row is copied.
    std::free(reply);
    return std::move(bitmap).value();
}

} // namespace platform::graphics

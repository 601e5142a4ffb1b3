// platform::graphics::X11Window: a window on an X11 display (through xcb) that shows bitmaps and reads its pixels back.
#pragma once

// The real-screen backend for what is drawn offscreen: open() connects to a
// display and maps a top-level window, present() copies a bitmap's pixels
// into it (opaque: the display has no alpha, so draw onto a backdrop first),
// and capture() reads the window's pixels back from the server, which is how
// a test sees what a person would. Needs a 24-bit TrueColor screen with 32
// bits a pixel, which Xvfb and common desktops have. One thread at a time.
//
//     auto window = X11Window::open("", 352, 149, "Volume");   // "" reads $DISPLAY
//     if (window) (*window)->present(bitmap);

#include <cstdint>
#include <memory>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Result.h"

struct xcb_connection_t;

namespace platform::graphics {

class X11Window {
public:
    // An error when no display can be reached (none named and no $DISPLAY)
    // or the screen's format does not fit. Returns once the window is mapped.
    [[nodiscard]] static Result<std::unique_ptr<X11Window>> open(const std::string& displayName, int width, int height,
        const std::string& title);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t windowID() const { return m_window; }

    // Copies the bitmap to the window's top left (cut to the window); returns once the server has it.
    [[nodiscard]] Result<void> present(const Bitmap& bitmap);
    // The window's pixels as the server holds them, opaque.
    [[nodiscard]] Result<Bitmap> capture();

private:
    X11Window(xcb_connection_t* connection, uint32_t window, uint32_t gc, int width, int height);
    xcb_connection_t* m_connection;
    uint32_t m_window;
    uint32_t m_gc;
    int m_width;
    int m_height;
};

} // namespace platform::graphics

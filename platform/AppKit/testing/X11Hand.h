// platform::appkit::testing::X11Hand: a person's hand on an X11 display through XTEST: the pointer moved to a point
// of the platform's screens, buttons clicked, keys typed, and what the server shows read back.
#pragma once

// The hand is a second client of the display the X11Display serves. Each act
// waits until the server has done it and the display has read what came of
// it, then hands the events to `serve` (the test's way of running the main
// queue). A click's press and release are served together, as a person's
// quick click reaches a tracking loop. Keys are evdev positions (KEY_* of
// linux/input-event-codes.h). Main thread.
//
//     X11Hand hand(*display, server->displayName(), [&] { world.runUntilIdle(); });
//     hand.click(CGPointMake(120, 300));
//     hand.type("Desk");
//     hand.key(X11Hand::kReturn);

#include "platform/AppKit/X11Display.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace platform::appkit::testing {

class X11Hand {
public:
    static constexpr uint8_t kEscape = 1;
    static constexpr uint8_t kReturn = 28;
    static constexpr uint8_t kLeftShift = 42;
    static constexpr uint8_t kDown = 108;

    // Connects to `displayName`; isConnected() says whether it could.
    X11Hand(X11Display& display, const std::string& displayName, std::function<void()> serve);
    ~X11Hand();
    X11Hand(const X11Hand&) = delete;
    X11Hand& operator=(const X11Hand&) = delete;
    bool isConnected() const;

    // The server has done what the hand asked, and the display served what came of it.
    void settle();
    void moveTo(CGPoint screenPoint);
    // Pressed and released where the pointer is (1 left, 3 right, 4 and 5 the wheel).
    void click(uint8_t button = 1);
    void clickAt(CGPoint screenPoint)
    {
        moveTo(screenPoint);
        click();
    }
    // The left button pressed at `from`, the pointer moved to `to` in a few
    // steps and released there, all served together, as a quick drag reaches
    // a tracking loop.
    void drag(CGPoint from, CGPoint to);
    void key(uint8_t evdev, bool shift = false);
    // Letters and digits of a US layout, capitals with Shift.
    void type(std::string_view text);

    // The root window as the server shows it (opaque pixels, root size).
    [[nodiscard]] Result<graphics::Bitmap> captureScreen() const;
    // Where the server has the X11 window: its top left on the root.
    CGPoint rootOrigin(uint32_t xWindow) const;
    xcb_connection_t* connection() const { return m_connection; }

private:
    void fake(uint8_t type, uint8_t detail, int16_t x = 0, int16_t y = 0);

    X11Display& m_display;
    std::function<void()> m_serve;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
};

} // namespace platform::appkit::testing

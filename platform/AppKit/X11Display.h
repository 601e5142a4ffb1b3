// platform::appkit::X11Display: the application's windows on a real X11 display: one xcb window per ordered-in
// window, the screens from RandR, repainting of what changed, and the pointer, keyboard and focus as events.
#pragma once

// The headless window server stays the default; TONARA_WINDOW_SYSTEM=x11
// makes Application::run() open the display on $DISPLAY (startIfChosen()).
// Once open, the display:
// - installs a scene whose screens are the RandR monitors (the primary one
//   first is the origin; y upwards, points), with the backing scale that
//   GDK_SCALE or Xft.dpi gives, and installs a new one when they change, moving
//   windows left on no screen to the main one;
// - keeps one X11 window for each ordered-in window, placed from its frame
//   (the platform counts from the main screen's bottom left, X11 from the
//   root's top left), titled, closable through WM_DELETE_WINDOW; windows that
//   are not titled (panels, popovers, menus, tool tips, the status strip) are
//   override-redirect, and stack as the platform orders them; a titled one
//   that comes while the application is active and has no key window
//   becomes key, as a window manager focuses a new window; where a
//   compositor runs, windows that are not opaque (the popover) have a 32-bit
//   visual and keep their alpha, elsewhere a backdrop of the window colour;
// - draws a window off screen after it changed, and sends the server only the
//   rows that differ from what it shows (through MIT-SHM where it can), and
//   repaints exposed parts from what it showed;
// - posts the pointer, wheel, keys (through xkbcommon) and focus to the
//   application's event queue as the headless window server's own events
//   are, with click counts, drags and modifier flags, and smooth scrolling
//   from XInput 2's scroll valuators (X11ScrollValuators); a menu window that is
//   shown holds a pointer and keyboard grab, released once no menu is shown,
//   and while its tracking session tracks, the session takes the keys and
//   the pointer instead (rows pointed at and clicked; a press away from
//   every menu closes them);
// - shows the cursor the platform set last (Cursor::set) over its windows,
//   by its X11 cursor theme name; as the pointer crosses into a view's
//   cursor rectangle that rectangle's cursor is set, and the arrow as it
//   leaves them (the views say their rectangles afresh each time the pointer
//   enters a window; nothing is set while the window's rectangles are off);
// - keeps a strip at the top of each screen, under the status items;
// - shows alerts as windows that wait for the person (Alert's scripted
//   answers stay for the headless server), and rings the server's bell for
//   a Sound::beep() the audio system has no sound-effects device for;
// - draws a frame 60 times a second from the main run loop (committed
//   animations advance without application code), and serves the
//   connection's descriptor on the main queue.
// The display keeps the parts (X11Server, X11ScreenLayout, X11ShownWindow,
// X11Keyboard, X11MenuGrab, X11StatusStrips) in step once a frame.
// When the connection breaks, the closed handler runs once (by default: one
// message on stderr and the application's termination). Main thread.
//
//     auto display = X11Display::open("");          // "" reads $DISPLAY
//     window->makeKeyAndOrderFront();
//     (*display)->frame();                          // shown now, not at the next frame

#include "platform/AppKit/Event.h"
#include "platform/AppKit/X11Keyboard.h"
#include "platform/AppKit/X11LiveResize.h"
#include "platform/AppKit/X11MenuGrab.h"
#include "platform/AppKit/X11ScreenLayout.h"
#include "platform/AppKit/X11ScrollValuators.h"
#include "platform/AppKit/X11Server.h"
#include "platform/AppKit/X11StatusStrips.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_cursor_context_t;

namespace platform::appkit {

struct AlertRecord;
class MenuWindow;
class Window;
class X11ShownWindow;

class X11Display {
public:
    // Connects and starts serving (a second open() while one is open answers an error).
    [[nodiscard]] static Result<std::shared_ptr<X11Display>> open(const std::string& displayName);
    // Opens $DISPLAY when TONARA_WINDOW_SYSTEM is "x11"; nothing otherwise. An
    // error names the display and the reason; another value of the variable is an error too.
    [[nodiscard]] static Result<std::shared_ptr<X11Display>> startIfChosen();
    // The display open now, if any.
    static std::shared_ptr<X11Display> current();
    // Whether a display is open now; any thread.
    static bool isAnyOpen();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // Stops serving and disconnects; the X11 windows go with the connection.
    void close();
    bool isOpen() const { return m_server.connection != nullptr; }

    // One frame now: events read, windows created, placed, stacked and drawn.
    void frame();
    // Waits up to `timeoutMs` for the server to send something, then serves
    // it and draws a frame; false when nothing came.
    bool waitForEvents(int timeoutMs);
    // Runs once, when the connection broke. The message says which display.
    void setClosedHandler(std::function<void(const std::string& message)> handler) { m_closedHandler = std::move(handler); }

    // The X11 window showing the platform window of this number; 0 when none.
    uint32_t xWindowOf(uint32_t windowNumber) const;
    // The strip at the top of the screen at `index`; 0 when none.
    uint32_t stripWindowOf(size_t index) const;
    // What the server shows of a window, read back (opaque pixels), for tests and tools.
    [[nodiscard]] Result<graphics::Bitmap> capture(uint32_t windowNumber) const;
    // The bitmap last drawn for a window off screen (what capture() should show).
    const graphics::Bitmap* drawnBitmap(uint32_t windowNumber) const;
    // Rows sent to the server by the last frame, over all windows (a measure of damage).
    size_t rowsSentLastFrame() const { return m_rowsSentLastFrame; }
    bool usesSharedMemory() const { return m_server.sharedMemory; }
    // X11 root coordinates (pixels, y down) of a point of the screen coordinates.
    CGPoint rootPointOf(CGPoint screenPoint) const;
    CGFloat backingScale() const { return m_server.scale; }
    xcb_connection_t* connection() const { return m_server.connection; }
    // Whether the display holds the pointer and keyboard for a menu now.
    bool isGrabbing() const { return m_menuGrab.isGrabbing(); }

    // performWindowDragWithEvent on the display: the window follows the pointer
    // from `down` (a press of the window) until the button is released.
    void dragWindow(Window& window, const Event& down);

    // The server's bell at the desktop's volume (Sound::beep() on the display where no alert sound can play).
    void ringBell();

    // An alert (or a sheet) as a window of its own, modal until the person
    // answers: a click on a button, Return for the first, Escape for a
    // "Cancel" one. Answers the button's place.
    int runAlert(const AlertRecord& alert);

    // Reads the monitors again and installs them as the scene (also done when RandR tells of a change).
    void readScreens();

private:
    X11Display(X11Server server, std::string name);
    void serveEvents();
    void handleEvent(const void* event);
    // XInput 2's pointer events (X11DisplayXInput.cpp): presses, releases and motions as their core events, and
    // the scroll valuators' changes as precise scroll events.
    void handleXInputEvent(const void* event);
    // The pointer devices' scroll axes, read again as devices come, go or change.
    void readScrollDevices();
    void postPreciseScroll(X11ShownWindow& shown, int eventX, int eventY, uint16_t state, X11ScrollValuators::Delta delta);
    void syncWindows();
    void syncCursor();
    void disconnected();
    X11ShownWindow* shownByXWindow(uint32_t xWindow);
    // The menu windows shown, front to back.
    std::vector<std::shared_ptr<MenuWindow>> shownMenus() const;
    void postPointer(X11ShownWindow& shown, EventType type, int rootX, int rootY, uint16_t state, int clickCount);
    void postKey(X11ShownWindow* shown, bool down, uint8_t keycode);
    void followCursorRects(Window& window, CGPoint inWindow);

    X11Server m_server;
    std::string m_name;
    X11ScreenLayout m_layout;
    X11Keyboard m_keyboard;
    X11ScrollValuators m_scrollValuators;
    std::map<uint32_t, std::unique_ptr<X11ShownWindow>> m_shown;   // by window number
    X11StatusStrips m_strips;
    X11MenuGrab m_menuGrab;
    X11LiveResize m_liveResize;
    std::vector<uint32_t> m_stacking;
    uint32_t m_focused = 0;   // the platform's key window last given the X11 focus
    xcb_cursor_context_t* m_cursors = nullptr;
    std::string m_cursorName;
    std::vector<uint32_t> m_cursorWindows;   // the windows that have it
    uint32_t m_cursorRectsWindow = 0;        // the window under the pointer whose views said their cursor rectangles
    std::optional<std::string> m_rectCursor; // the cursor of the rectangle the pointer is in
    size_t m_rowsSentLastFrame = 0;
    // Clicks count up while presses of one button follow each other closely.
    struct LastPress {
        uint8_t button = 0;
        uint32_t time = 0;
        int x = 0, y = 0;
        int count = 0;
    } m_lastPress;
    std::shared_ptr<void> m_source;   // the descriptor's read source
    std::shared_ptr<void> m_timer;    // the frame timer
    std::function<void(const std::string&)> m_closedHandler;
    bool m_inFrame = false;
};

} // namespace platform::appkit

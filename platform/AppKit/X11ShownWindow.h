// platform::appkit::X11ShownWindow: the X11 window showing one platform window: made with the hints its style and
// level imply, placed from its frame, drawn off screen and sent as the rows that differ, through MIT-SHM where it can.
#pragma once

// Titled windows are the window manager's (WM_DELETE_WINDOW as the close
// button, a utility type and "above" for floating ones, a fixed size for
// ones that do not resize); the others are override-redirect. A window that
// is not opaque takes the 32-bit visual where the server has one and keeps
// its alpha; elsewhere what it leaves clear shows the window colour. Main thread.
//
//     auto shown = X11ShownWindow::create(server, window, layout);
//     shown->place(*window, layout);
//     shown->draw(kRedrawAtLeastEvery);   // rows sent

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::appkit {

class Window;
class X11ScreenLayout;
struct X11Server;

class X11ShownWindow {
public:
    // An X11 window for `window` at its frame, not mapped yet.
    static std::unique_ptr<X11ShownWindow> create(X11Server& server, const std::shared_ptr<Window>& window, const X11ScreenLayout& layout);
    ~X11ShownWindow();
    X11ShownWindow(const X11ShownWindow&) = delete;
    X11ShownWindow& operator=(const X11ShownWindow&) = delete;

    // The title and the frame brought to the window's, and the window mapped.
    void place(const Window& window, const X11ScreenLayout& layout);
    // Drawn afresh when it changed, was marked, or was last drawn `redrawAfter` ago; the rows sent.
    size_t draw(dispatch::Duration redrawAfter, CGFloat scale);
    // A rectangle of what it showed sent again (an Expose); the rows sent.
    size_t repaint(int x, int y, int width, int height);
    // What the server shows of it, read back (opaque pixels).
    [[nodiscard]] Result<graphics::Bitmap> capture() const;
    // The window is drawn at the next draw().
    void setNeedsDraw() { m_needsDraw = true; }
    // The X11 window destroyed; the shared segment let go.
    void destroy();
    // The connection broke or closes: the shared segment is let go without a word to the server.
    void forgetServer() { m_serverGone = true; }

    std::shared_ptr<Window> window() const { return m_window.lock(); }
    uint32_t xWindow() const { return m_xWindow; }
    // The frame last placed (screen points).
    CGRect frame() const { return m_frame; }
    // After a window manager moved it.
    void setFrame(CGRect frame) { m_frame = frame; }
    bool isOverrideRedirect() const { return m_overrideRedirect; }
    const std::optional<graphics::Bitmap>& drawn() const { return m_drawn; }

private:
    X11ShownWindow(X11Server& server) : m_server(server) { }
    size_t send(int x, int y, int width, int height);
    void releaseSharedMemory();

    X11Server& m_server;
    std::weak_ptr<Window> m_window;
    uint32_t m_xWindow = 0;
    CGRect m_frame {};
    std::string m_title;
    bool m_overrideRedirect = false;
    bool m_mapped = false;
    int m_width = 0;   // pixels
    int m_height = 0;
    std::optional<graphics::Bitmap> m_drawn;
    bool m_needsDraw = true;
    bool m_translucent = false;   // of the 32-bit visual
    uint8_t m_depth = 24;
    dispatch::TimePoint m_drawnAt {};
    bool m_serverGone = false;
    // The shared segment the server reads uploads from, when it has MIT-SHM.
    int m_shmId = -1;
    uint8_t* m_shmData = nullptr;
    uint32_t m_shmSegment = 0;
};

} // namespace platform::appkit

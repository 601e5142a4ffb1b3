// platform::appkit::X11Display: the display's parts kept in step with the platform once a frame: the connection
// served, the windows made, placed and stacked as the platform orders them, the strips, the menu grab, the cursor.
#include "platform/AppKit/X11Display.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/X11ShownWindow.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Source.h"

#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <poll.h>

namespace platform::appkit {

using graphics::Bitmap;

namespace {

constexpr double kFramesPerSecond = 60;
// A window whose views marked nothing is drawn again at this pace anyway: views draw from their
// state, and code written against the headless server never needed to mark a change.
constexpr auto kRedrawAtLeastEvery = std::chrono::milliseconds(250);

std::weak_ptr<X11Display>& currentDisplay()
{
    static std::weak_ptr<X11Display> display;
    return display;
}

// What threads other than the main one may ask of the display.
std::atomic<bool> anyDisplayOpen {false};

// The platform's cursors by the names X11 cursor themes (and the core cursor font) give them.
const char* themeCursorOf(const std::string& name)
{
    static const std::map<std::string, const char*> names = {
        {"arrow", "left_ptr"}, {"IBeam", "xterm"}, {"pointingHand", "hand2"}, {"openHand", "fleur"},
        {"closedHand", "fleur"}, {"crosshair", "crosshair"}, {"resizeLeftRight", "sb_h_double_arrow"},
        {"resizeUpDown", "sb_v_double_arrow"}, {"resizeLeft", "left_side"}, {"resizeRight", "right_side"},
        {"resizeUp", "top_side"}, {"resizeDown", "bottom_side"}, {"operationNotAllowed", "crossed_circle"},
        {"dragCopy", "plus"}, {"dragLink", "left_ptr"},
    };
    const auto found = names.find(name);
    return found == names.end() ? "left_ptr" : found->second;
}

} // namespace

Result<std::shared_ptr<X11Display>> X11Display::open(const std::string& displayName)
{
    if (auto existing = currentDisplay().lock(); existing && existing->isOpen())
        return x11DisplayError("an X11 display is open already (" + existing->m_name + ")");
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name)
        return x11DisplayError("no X11 display: none named and DISPLAY is not set");
    auto server = X11Server::connect(name);
    if (!server)
        return server.error();
    std::shared_ptr<X11Display> display(new X11Display(std::move(server).value(), name));
    xcb_connection_t* connection = display->m_server.connection;
    display->m_keyboard.read(connection);
    display->readScrollDevices();
    display->readScreens();
    if (xcb_cursor_context_new(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data, &display->m_cursors) < 0)
        display->m_cursors = nullptr;

    const int fd = xcb_get_file_descriptor(connection);
    std::weak_ptr<X11Display> weak = display;
    display->m_source = dispatch::Source::createRead(fd, dispatch::Queue::main(), [weak] {
        if (auto display = weak.lock(); display && display->isOpen())
            display->frame();
    });
    const auto interval = std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(1 / kFramesPerSecond));
    auto timer = dispatch::RunLoopTimer::create(dispatch::MonotonicClock::now() + interval, interval, [weak](dispatch::RunLoopTimer&) {
        if (auto display = weak.lock(); display && display->isOpen())
            display->frame();
    });
    dispatch::RunLoop::main().addTimer(timer, dispatch::RunLoop::kCommonModes);
    display->m_timer = timer;
    display->m_closedHandler = [](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        Application::shared().terminate();
    };
    currentDisplay() = display;
    anyDisplayOpen = true;
    return display;
}

Result<std::shared_ptr<X11Display>> X11Display::startIfChosen()
{
    const char* chosen = std::getenv("TONARA_WINDOW_SYSTEM");
    if (!chosen || !*chosen || std::string_view(chosen) == "headless")
        return std::shared_ptr<X11Display>();
    if (std::string_view(chosen) != "x11")
        return x11DisplayError(std::string("TONARA_WINDOW_SYSTEM is \"") + chosen + "\"; it may be \"x11\" or \"headless\"");
    return open("");
}

std::shared_ptr<X11Display> X11Display::current()
{
    return currentDisplay().lock();
}

bool X11Display::isAnyOpen()
{
    return anyDisplayOpen;
}

X11Display::X11Display(X11Server server, std::string name) : m_server(std::move(server)), m_name(std::move(name)) { }

X11Display::~X11Display()
{
    close();
}

void X11Display::close()
{
    xcb_connection_t* connection = m_server.connection;
    if (!connection)
        return;
    if (auto source = std::static_pointer_cast<dispatch::Source>(m_source))
        source->cancel();
    if (auto timer = std::static_pointer_cast<dispatch::RunLoopTimer>(m_timer))
        timer->invalidate();
    m_source.reset();
    m_timer.reset();
    const bool broken = xcb_connection_has_error(connection);
    // The X11 windows go with the connection; their shared segments are let go here.
    for (auto& [number, shown] : m_shown) {
        if (broken)
            shown->forgetServer();
    }
    m_shown.clear();
    if (m_cursors) {
        xcb_cursor_context_free(m_cursors);
        m_cursors = nullptr;
    }
    if (!broken) {
        m_menuGrab.release(connection);
        xcb_flush(connection);
    }
    m_server.disconnect();
    anyDisplayOpen = false;
}

void X11Display::ringBell()
{
    if (!isOpen())
        return;
    xcb_bell(m_server.connection, 0);
    xcb_flush(m_server.connection);
}

void X11Display::readScreens()
{
    m_layout = X11ScreenLayout::read(m_server, {X11StatusStrips::kHeight, X11StatusStrips::kDesktopAreaWidth});
    Screen::setScene(std::make_shared<system::WindowServerScene>(m_layout.scene()));

    // A window left on no screen comes to the main one, keeping its size.
    const auto& screens = m_layout.screens();
    const CGRect main = screens.front().visibleFrame;
    for (const auto& window : applicationWindows()) {
        if (!window->isVisible())
            continue;
        const CGRect frame = window->frame();
        const bool onAScreen = std::any_of(screens.begin(), screens.end(),
            [&](const system::SceneScreen& screen) { return CGRectIntersectsRect(screen.frame, frame); });
        if (!onAScreen)
            window->setFrameOrigin(CGPointMake(main.origin.x + std::max<CGFloat>(0, (main.size.width - frame.size.width) / 2),
                main.origin.y + std::max<CGFloat>(0, main.size.height - frame.size.height)));
    }
    for (auto& [number, shown] : m_shown)
        shown->setNeedsDraw();
}

CGPoint X11Display::rootPointOf(CGPoint screenPoint) const
{
    return m_layout.rootPointOf(screenPoint);
}

uint32_t X11Display::xWindowOf(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    return found == m_shown.end() ? 0 : found->second->xWindow();
}

uint32_t X11Display::stripWindowOf(size_t index) const
{
    return m_strips.windowOf(index);
}

const Bitmap* X11Display::drawnBitmap(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    return found == m_shown.end() || !found->second->drawn() ? nullptr : &*found->second->drawn();
}

X11ShownWindow* X11Display::shownByXWindow(uint32_t xWindow)
{
    for (auto& [number, shown] : m_shown) {
        if (shown->xWindow() == xWindow)
            return shown.get();
    }
    return nullptr;
}

std::vector<std::shared_ptr<MenuWindow>> X11Display::shownMenus() const
{
    std::vector<std::shared_ptr<MenuWindow>> menus;
    for (const uint32_t number : m_stacking) {
        if (auto menu = std::dynamic_pointer_cast<MenuWindow>(m_shown.at(number)->window()))
            menus.push_back(std::move(menu));
    }
    return menus;
}

Result<Bitmap> X11Display::capture(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    if (!isOpen() || found == m_shown.end())
        return x11DisplayError("the window is not shown on the display");
    return found->second->capture();
}

void X11Display::frame()
{
    if (!isOpen() || m_inFrame)
        return;
    m_inFrame = true;
    serveEvents();
    if (isOpen()) {
        syncWindows();
        m_strips.sync(m_server, m_layout);
        // The front menu window takes the pointer and keyboard while it is shown, as a tracking menu does.
        const auto menus = shownMenus();
        m_menuGrab.sync(m_server.connection, menus.empty() ? 0 : m_shown[menus.front()->windowNumber()]->xWindow());
        syncCursor();
    }
    if (isOpen()) {
        m_rowsSentLastFrame = 0;
        for (auto& [number, shown] : m_shown)
            m_rowsSentLastFrame += shown->draw(kRedrawAtLeastEvery, m_server.scale);
        // The server has read every shared segment before the next frame writes one again.
        if (m_server.sharedMemory)
            std::free(xcb_get_input_focus_reply(m_server.connection, xcb_get_input_focus(m_server.connection), nullptr));
        xcb_flush(m_server.connection);
        if (xcb_connection_has_error(m_server.connection))
            disconnected();
    }
    m_inFrame = false;
}

bool X11Display::waitForEvents(int timeoutMs)
{
    if (!isOpen())
        return false;
    xcb_flush(m_server.connection);
    pollfd fd {xcb_get_file_descriptor(m_server.connection), POLLIN, 0};
    const bool ready = poll(&fd, 1, timeoutMs) > 0;
    frame();
    return ready;
}

void X11Display::disconnected()
{
    const std::string message = "the X11 display " + m_name + " closed the connection; the application ends";
    close();
    if (auto handler = std::exchange(m_closedHandler, nullptr))
        handler(message);
}

void X11Display::serveEvents()
{
    while (isOpen()) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_server.connection);
        if (!event)
            break;
        handleEvent(event);
        std::free(event);
    }
    if (isOpen() && xcb_connection_has_error(m_server.connection))
        disconnected();
}

void X11Display::syncWindows()
{
    xcb_connection_t* connection = m_server.connection;
    std::vector<uint32_t> live;
    for (const auto& window : orderedWindows()) {
        if (!window->isVisible())
            continue;
        live.push_back(window->windowNumber());
        auto& shown = m_shown[window->windowNumber()];
        if (!shown) {
            shown = X11ShownWindow::create(m_server, window, m_layout);
            // A window manager gives the keyboard to a new window of the active application, as activation makes
            // its front window key: a window ordered front without being made key takes the person's first click
            // as a click, not as the one that makes it key.
            const auto key = keyWindow();
            if (!shown->isOverrideRedirect() && Application::shared().isActive() && (!key || !key->isVisible())
                && window->canBecomeKeyWindow())
                window->makeKeyWindow();
        }
        shown->place(*window, m_layout);
    }
    // Windows ordered out or gone leave the display.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (std::find(live.begin(), live.end(), it->first) != live.end()) {
            ++it;
            continue;
        }
        it->second->destroy();
        it = m_shown.erase(it);
    }
    // The platform's order, front to back, raised back to front.
    if (live != m_stacking) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            xcb_configure_window(connection, m_shown[*it]->xWindow(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        m_stacking = live;
    }
    // The key window has the keyboard: a window manager would give a titled one the focus, nothing gives
    // an override-redirect one (or any window where no window manager runs) but the application.
    const auto key = keyWindow();
    const uint32_t keyNumber = key && key->isVisible() ? key->windowNumber() : 0;
    if (keyNumber != m_focused) {
        m_focused = keyNumber;
        if (keyNumber && m_shown.count(keyNumber))
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, m_shown[keyNumber]->xWindow(), XCB_CURRENT_TIME);
    }
}

void X11Display::syncCursor()
{
    // The cursor the platform set last shows over every window of the application.
    const auto cursor = Cursor::current();
    const std::string name = cursor ? cursor->name() : "arrow";
    if (!m_cursors || (name == m_cursorName && m_cursorWindows == m_stacking))
        return;
    const uint32_t shape = xcb_cursor_load_cursor(m_cursors, themeCursorOf(name));
    for (auto& [number, shown] : m_shown)
        xcb_change_window_attributes(m_server.connection, shown->xWindow(), XCB_CW_CURSOR, &shape);
    if (shape)
        xcb_free_cursor(m_server.connection, shape);
    m_cursorName = name;
    m_cursorWindows = m_stacking;
}

} // namespace platform::appkit

// platform::appkit::X11Display: xcb windows kept in step with the platform's, RandR monitors as the scene's screens,
// row-diffed uploads through MIT-SHM or put-image strips, and X11 input translated into the event queue.
#include "platform/AppKit/X11Display.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Source.h"
#include "platform/QuartzCore/Layer.h"

#include <xcb/randr.h>
#include <xcb/xcb_cursor.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// The XKB header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace platform::appkit {

using graphics::Bitmap;

namespace {

constexpr double kFramesPerSecond = 60;
// A window whose views marked nothing is drawn again at this pace anyway: views draw from their
// state, and code written against the headless server never needed to mark a change.
constexpr auto kRedrawAtLeastEvery = std::chrono::milliseconds(250);
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;
constexpr CGFloat kStripHeight = 24;

std::weak_ptr<X11Display>& currentDisplay()
{
    static std::weak_ptr<X11Display> display;
    return display;
}

Error displayError(std::string message)
{
    return Error{"platform.appkit.x11", 1, std::move(message)};
}

// The keyboard's keys by position (evdev numbers, X11 keycodes less 8) as the platform's virtual key codes.
std::optional<uint16_t> virtualKeyOf(uint8_t keycode)
{
    static const std::map<int, uint16_t> byPosition = {
        {1, 0x35}, {2, 0x12}, {3, 0x13}, {4, 0x14}, {5, 0x15}, {6, 0x17}, {7, 0x16}, {8, 0x1A}, {9, 0x1C},
        {10, 0x19}, {11, 0x1D}, {12, 0x1B}, {13, 0x18}, {14, 0x33}, {15, 0x30}, {16, 0x0C}, {17, 0x0D},
        {18, 0x0E}, {19, 0x0F}, {20, 0x11}, {21, 0x10}, {22, 0x20}, {23, 0x22}, {24, 0x1F}, {25, 0x23},
        {26, 0x21}, {27, 0x1E}, {28, 0x24}, {29, 0x3B}, {30, 0x00}, {31, 0x01}, {32, 0x02}, {33, 0x03},
        {34, 0x05}, {35, 0x04}, {36, 0x26}, {37, 0x28}, {38, 0x25}, {39, 0x29}, {40, 0x27}, {41, 0x32},
        {42, 0x38}, {43, 0x2A}, {44, 0x06}, {45, 0x07}, {46, 0x08}, {47, 0x09}, {48, 0x0B}, {49, 0x2D},
        {50, 0x2E}, {51, 0x2B}, {52, 0x2F}, {53, 0x2C}, {54, 0x3C}, {56, 0x3A}, {57, 0x31}, {58, 0x39},
        {96, 0x4C}, {97, 0x3E}, {100, 0x3D}, {102, 0x73}, {103, 0x7E}, {104, 0x74}, {105, 0x7B}, {106, 0x7C},
        {107, 0x77}, {108, 0x7D}, {109, 0x79}, {111, 0x75}, {125, 0x37}, {126, 0x36},
    };
    const auto found = byPosition.find(int(keycode) - 8);
    if (found == byPosition.end())
        return std::nullopt;
    return found->second;
}

bool isModifierKey(uint16_t code)
{
    return code == kVK_Shift || code == kVK_Control || code == kVK_Option || code == kVK_Command || code == kVK_CapsLock
        || code == 0x3C || code == 0x3D || code == 0x3E || code == 0x36;
}

std::string utf8Of(uint32_t codePoint)
{
    std::string text;
    if (codePoint < 0x80) {
        text += char(codePoint);
    } else if (codePoint < 0x800) {
        text += char(0xC0 | (codePoint >> 6));
        text += char(0x80 | (codePoint & 0x3F));
    } else {
        text += char(0xE0 | (codePoint >> 12));
        text += char(0x80 | ((codePoint >> 6) & 0x3F));
        text += char(0x80 | (codePoint & 0x3F));
    }
    return text;
}

// The characters the platform gives keys that type none of their own: its function-key characters and Delete.
std::optional<std::string> platformCharactersOf(xkb_keysym_t symbol)
{
    switch (symbol) {
    case XKB_KEY_Up: return utf8Of(0xF700);
    case XKB_KEY_Down: return utf8Of(0xF701);
    case XKB_KEY_Left: return utf8Of(0xF702);
    case XKB_KEY_Right: return utf8Of(0xF703);
    case XKB_KEY_Delete: return utf8Of(0xF728);
    case XKB_KEY_Home: return utf8Of(0xF729);
    case XKB_KEY_End: return utf8Of(0xF72B);
    case XKB_KEY_Page_Up: return utf8Of(0xF72C);
    case XKB_KEY_Page_Down: return utf8Of(0xF72D);
    case XKB_KEY_BackSpace: return std::string("\x7f");
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return std::string("\r");
    default: return std::nullopt;
    }
}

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

double secondsNow()
{
    return std::chrono::duration<double>(dispatch::MonotonicClock::now().time_since_epoch()).count();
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
    forViewTree(root, [&](View& view) {
        marked = marked || view.needsDisplay();
        if (const auto& layer = view.layer()) {
            marked = marked || layer->needsDisplay() || !layer->animationKeys().empty();
            layer->displayIfNeeded();
        }
        view.setNeedsDisplay(false);
    });
    return marked;
}

bool showsAsOverrideRedirect(const Window& window)
{
    return !(window.styleMask() & kWindowStyleMaskTitled);
}

// The backing scale a desktop asks for: GDK_SCALE when set, else 2 at Xft.dpi of 144 and above.
CGFloat backingScaleOf(xcb_connection_t* connection, uint32_t root)
{
    if (const char* scale = std::getenv("GDK_SCALE"); scale && *scale)
        return std::atoi(scale) >= 2 ? 2 : 1;
    auto cookie = xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return 1;
    const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
        size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    const auto at = resources.find("Xft.dpi:");
    if (at == std::string::npos)
        return 1;
    return std::atof(resources.c_str() + at + 8) >= 144 ? 2 : 1;
}

} // namespace

struct X11Display::Shown {
    std::weak_ptr<Window> window;
    uint32_t xWindow = 0;
    CGRect frame {};
    std::string title;
    WindowLevel level = kNormalWindowLevel;
    bool overrideRedirect = false;
    bool mapped = false;
    int width = 0;   // pixels
    int height = 0;
    std::optional<Bitmap> drawn;
    bool needsDraw = true;
    bool translucent = false;   // of the 32-bit visual
    uint8_t depth = 24;
    dispatch::TimePoint drawnAt {};
    // The shared segment the server reads uploads from, when it has MIT-SHM.
    int shmId = -1;
    uint8_t* shmData = nullptr;
    uint32_t shmSegment = 0;
};

struct X11Display::Keyboard {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int32_t deviceId = -1;
    ~Keyboard()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }
};

Result<std::shared_ptr<X11Display>> X11Display::open(const std::string& displayName)
{
    if (auto existing = currentDisplay().lock(); existing && existing->isOpen())
        return displayError("an X11 display is open already (" + existing->m_name + ")");
    const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    if (!name || !*name)
        return displayError("no X11 display: none named and DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return displayError(std::string("cannot connect to the X11 display ") + name);
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        xcb_disconnect(connection);
        return displayError(std::string("the X11 display ") + name + " has no 24-bit screen with little-endian pixels");
    }
    std::shared_ptr<X11Display> display(new X11Display(connection, name));
    display->m_root = screen->root;
    display->m_visual = screen->root_visual;
    display->m_gc = xcb_generate_id(connection);
    xcb_create_gc(connection, display->m_gc, screen->root, 0, nullptr);
    display->m_scale = backingScaleOf(connection, screen->root);

    for (const char* atom : {"_NET_WM_CM_S0", "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_WINDOW_TYPE",
             "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_DIALOG",
             "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"}) {
        auto reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(atom)), atom), nullptr);
        display->m_atoms[atom] = reply ? reply->atom : 0;
        std::free(reply);
    }

    // Where a compositor runs (it owns the screen's _NET_WM_CM_S0), windows that are not opaque get a
    // 32-bit visual, so that what they leave clear shows what lies behind them.
    auto owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, display->m_atoms["_NET_WM_CM_S0"]), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); composited && depths.rem && !display->m_argbVisual;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                display->m_argbVisual = visuals.data->visual_id;
                break;
            }
        }
    }
    if (display->m_argbVisual) {
        display->m_argbColormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, display->m_argbColormap, screen->root, display->m_argbVisual);
    }

    // MIT-SHM only where the server can attach a segment of ours (the same machine and IPC namespace).
    if (auto version = xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)) {
        std::free(version);
        const int probe = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        if (probe >= 0) {
            const uint32_t segment = xcb_generate_id(connection);
            xcb_generic_error_t* error = xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, uint32_t(probe), 1));
            display->m_sharedMemory = !error;
            std::free(error);
            if (!error)
                xcb_shm_detach(connection, segment);
            shmctl(probe, IPC_RMID, nullptr);
        }
    }

    if (const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id); randr && randr->present) {
        display->m_randrEvent = randr->first_event;
        xcb_randr_select_input(connection, screen->root,
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    display->readKeymap();
    display->readScreens();
    if (xcb_cursor_context_new(connection, screen, &display->m_cursors) < 0)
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
    return display;
}

Result<std::shared_ptr<X11Display>> X11Display::startIfChosen()
{
    const char* chosen = std::getenv("TONARA_WINDOW_SYSTEM");
    if (!chosen || !*chosen || std::string_view(chosen) == "headless")
        return std::shared_ptr<X11Display>();
    if (std::string_view(chosen) != "x11")
        return displayError(std::string("TONARA_WINDOW_SYSTEM is \"") + chosen + "\"; it may be \"x11\" or \"headless\"");
    return open("");
}

std::shared_ptr<X11Display> X11Display::current()
{
    return currentDisplay().lock();
}

X11Display::X11Display(xcb_connection_t* connection, std::string name)
    : m_connection(connection), m_name(std::move(name)), m_keyboard(std::make_unique<Keyboard>())
{
}

X11Display::~X11Display()
{
    close();
}

void X11Display::close()
{
    if (!m_connection)
        return;
    if (auto source = std::static_pointer_cast<dispatch::Source>(m_source))
        source->cancel();
    if (auto timer = std::static_pointer_cast<dispatch::RunLoopTimer>(m_timer))
        timer->invalidate();
    m_source.reset();
    m_timer.reset();
    const bool broken = xcb_connection_has_error(m_connection);
    for (auto& [number, shown] : m_shown) {
        if (shown->shmData) {
            if (!broken)
                xcb_shm_detach(m_connection, shown->shmSegment);
            shmdt(shown->shmData);
        }
    }
    m_shown.clear();
    if (m_cursors) {
        xcb_cursor_context_free(m_cursors);
        m_cursors = nullptr;
    }
    if (!broken) {
        if (m_grabbing) {
            xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
            xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        }
        xcb_flush(m_connection);
    }
    xcb_disconnect(m_connection);
    m_connection = nullptr;
}

void X11Display::readKeymap()
{
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &m_xkbEvent, nullptr))
        return;
    auto& keyboard = *m_keyboard;
    if (!keyboard.context)
        keyboard.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keyboard.deviceId = xkb_x11_get_core_keyboard_device_id(m_connection);
    xkb_keymap* keymap = keyboard.deviceId >= 0
        ? xkb_x11_keymap_new_from_device(keyboard.context, m_connection, keyboard.deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS)
        : nullptr;
    if (!keymap)
        return;
    xkb_state* state = xkb_x11_state_new_from_device(keymap, m_connection, keyboard.deviceId);
    if (keyboard.state)
        xkb_state_unref(keyboard.state);
    if (keyboard.keymap)
        xkb_keymap_unref(keyboard.keymap);
    keyboard.keymap = keymap;
    keyboard.state = state;
    // Keymap changes (a layout switched) and state changes (modifiers latched elsewhere) are followed.
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    xcb_xkb_select_events(m_connection, uint16_t(keyboard.deviceId), events, 0, events, 0xff, 0xff, nullptr);
    // A key held sends presses without releases between them, so a repeat is known as one.
    const uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(m_connection,
        xcb_xkb_per_client_flags(m_connection, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0), nullptr));
}

void X11Display::readScreens()
{
    std::vector<CGRect> monitors;   // root pixels, the primary one first
    if (m_randrEvent) {
        auto reply = xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_root, 0), nullptr);
        if (reply) {
            // The primary monitor is the main screen; where none is primary, the one at the root's origin.
            bool primaryFound = false;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
                const CGRect rect = CGRectMake(it.data->x, it.data->y, it.data->width, it.data->height);
                const bool main = it.data->primary || (!primaryFound && it.data->x == 0 && it.data->y == 0);
                primaryFound = primaryFound || it.data->primary;
                if (main)
                    monitors.insert(monitors.begin(), rect);
                else
                    monitors.push_back(rect);
            }
            std::free(reply);
        }
    }
    if (monitors.empty()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        monitors.push_back(CGRectMake(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    }
    m_primaryRoot = monitors.front();
    system::WindowServerScene scene;
    scene.statusBarThickness = kStripHeight;
    uint32_t displayID = 1;
    for (const CGRect& monitor : monitors) {
        system::SceneScreen screen;
        const CGFloat top = m_primaryRoot.origin.y + m_primaryRoot.size.height;
        screen.frame = CGRectMake((monitor.origin.x - m_primaryRoot.origin.x) / m_scale,
            (top - monitor.origin.y - monitor.size.height) / m_scale, monitor.size.width / m_scale, monitor.size.height / m_scale);
        screen.visibleFrame = screen.frame;
        screen.visibleFrame.size.height -= kStripHeight;
        screen.displayID = displayID++;
        screen.backingScaleFactor = m_scale;
        scene.screens.push_back(screen);
    }
    scene.mainScreen = 0;
    m_screens = scene.screens;
    Screen::setScene(std::make_shared<system::WindowServerScene>(std::move(scene)));

    // A window left on no screen comes to the main one, keeping its size.
    const CGRect main = m_screens.front().visibleFrame;
    for (const auto& window : applicationWindows()) {
        if (!window->isVisible())
            continue;
        const CGRect frame = window->frame();
        const bool onAScreen = std::any_of(m_screens.begin(), m_screens.end(),
            [&](const system::SceneScreen& screen) { return CGRectIntersectsRect(screen.frame, frame); });
        if (!onAScreen)
            window->setFrameOrigin(CGPointMake(main.origin.x + std::max<CGFloat>(0, (main.size.width - frame.size.width) / 2),
                main.origin.y + std::max<CGFloat>(0, main.size.height - frame.size.height)));
    }
    for (auto& [number, shown] : m_shown)
        shown->needsDraw = true;
}

CGPoint X11Display::rootPointOf(CGPoint screenPoint) const
{
    return CGPointMake(m_primaryRoot.origin.x + screenPoint.x * m_scale,
        m_primaryRoot.origin.y + m_primaryRoot.size.height - screenPoint.y * m_scale);
}

CGPoint X11Display::screenPointOf(int rootX, int rootY) const
{
    return CGPointMake((rootX - m_primaryRoot.origin.x) / m_scale,
        (m_primaryRoot.origin.y + m_primaryRoot.size.height - rootY) / m_scale);
}

uint32_t X11Display::xWindowOf(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    return found == m_shown.end() ? 0 : found->second->xWindow;
}

uint32_t X11Display::stripWindowOf(size_t index) const
{
    return index < m_strips.size() ? m_strips[index] : 0;
}

const Bitmap* X11Display::drawnBitmap(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    return found == m_shown.end() || !found->second->drawn ? nullptr : &*found->second->drawn;
}

X11Display::Shown* X11Display::shownByXWindow(uint32_t xWindow)
{
    for (auto& [number, shown] : m_shown) {
        if (shown->xWindow == xWindow)
            return shown.get();
    }
    return nullptr;
}

Result<Bitmap> X11Display::capture(uint32_t windowNumber) const
{
    const auto found = m_shown.find(windowNumber);
    if (!m_connection || found == m_shown.end())
        return displayError("the window is not shown on the display");
    const Shown& shown = *found->second;
    xcb_generic_error_t* error = nullptr;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, shown.xWindow, 0, 0, uint16_t(shown.width), uint16_t(shown.height), ~0u),
        &error);
    if (!reply) {
        std::free(error);
        return displayError("the X11 server did not return the window's image");
    }
    auto bitmap = Bitmap::create(shown.width, shown.height);
    const size_t rowBytes = size_t(shown.width) * 4;
    if (!bitmap || size_t(xcb_get_image_data_length(reply)) < rowBytes * size_t(shown.height)) {
        std::free(reply);
        return displayError("the X11 server returned a short image");
    }
    const uint8_t* pixels = xcb_get_image_data(reply);
    for (int row = 0; row < shown.height; ++row) {
        uint8_t* line = bitmap->mutableData() + size_t(row) * bitmap->stride();
        std::memcpy(line, pixels + size_t(row) * rowBytes, rowBytes);
        for (int x = 0; x < shown.width; ++x)
            line[x * 4 + 3] = 0xff;
    }
    bitmap->didWritePixels();
    std::free(reply);
    return std::move(bitmap).value();
}

void X11Display::frame()
{
    if (!m_connection || m_inFrame)
        return;
    m_inFrame = true;
    serveEvents();
    if (m_connection) {
        syncWindows();
        syncStrips();
        syncGrab();
        syncCursor();
    }
    if (m_connection) {
        m_rowsSentLastFrame = 0;
        for (auto& [number, shown] : m_shown)
            draw(*shown);
        // The server has read every shared segment before the next frame writes one again.
        if (m_sharedMemory)
            std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        xcb_flush(m_connection);
        if (xcb_connection_has_error(m_connection))
            disconnected();
    }
    m_inFrame = false;
}

bool X11Display::waitForEvents(int timeoutMs)
{
    if (!m_connection)
        return false;
    xcb_flush(m_connection);
    pollfd fd {xcb_get_file_descriptor(m_connection), POLLIN, 0};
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
    while (m_connection) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event)
            break;
        handleEvent(event);
        std::free(event);
    }
    if (m_connection && xcb_connection_has_error(m_connection))
        disconnected();
}

void X11Display::syncWindows()
{
    const auto ordered = orderedWindows();
    std::vector<uint32_t> live;
    for (const auto& window : ordered) {
        if (!window->isVisible())
            continue;
        live.push_back(window->windowNumber());
        auto& slot = m_shown[window->windowNumber()];
        const CGRect frame = window->frame();
        const int width = std::clamp(int(std::lround(frame.size.width * m_scale)), 1, Bitmap::kMaxSide);
        const int height = std::clamp(int(std::lround(frame.size.height * m_scale)), 1, Bitmap::kMaxSide);
        const CGPoint topLeft = rootPointOf(CGPointMake(frame.origin.x, frame.origin.y + frame.size.height));
        if (!slot) {
            slot = std::make_unique<Shown>();
            slot->window = window;
            slot->overrideRedirect = showsAsOverrideRedirect(*window);
            slot->xWindow = xcb_generate_id(m_connection);
            slot->translucent = m_argbVisual && !window->isOpaque();
            slot->depth = slot->translucent ? 32 : 24;
            const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS
                | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW
                | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;
            if (slot->translucent) {
                // A depth other than the root's needs a border pixel and a colormap of its own visual.
                const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
                const uint32_t values[] = {0, 0, slot->overrideRedirect ? 1u : 0u, events, m_argbColormap};
                xcb_create_window(m_connection, 32, slot->xWindow, m_root, int16_t(topLeft.x), int16_t(topLeft.y), uint16_t(width),
                    uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_argbVisual, mask, values);
                if (!m_argbGC) {
                    m_argbGC = xcb_generate_id(m_connection);
                    xcb_create_gc(m_connection, m_argbGC, slot->xWindow, 0, nullptr);
                }
            } else {
                const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
                const uint32_t values[] = {0xffeeeef2, slot->overrideRedirect ? 1u : 0u, events};
                xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, slot->xWindow, m_root, int16_t(topLeft.x), int16_t(topLeft.y),
                    uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual, mask, values);
            }
            if (!slot->overrideRedirect) {
                const uint32_t deleteWindow = m_atoms["WM_DELETE_WINDOW"];
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, slot->xWindow, m_atoms["WM_PROTOCOLS"], XCB_ATOM_ATOM,
                    32, 1, &deleteWindow);
                const bool utility = (window->styleMask() & kWindowStyleMaskUtilityWindow) || window->level() >= kFloatingWindowLevel;
                const uint32_t type = m_atoms[utility ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL"];
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, slot->xWindow, m_atoms["_NET_WM_WINDOW_TYPE"],
                    XCB_ATOM_ATOM, 32, 1, &type);
                if (window->level() >= kFloatingWindowLevel) {
                    const uint32_t above = m_atoms["_NET_WM_STATE_ABOVE"];
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, slot->xWindow, m_atoms["_NET_WM_STATE"],
                        XCB_ATOM_ATOM, 32, 1, &above);
                }
                // WM_NORMAL_HINTS: the program chose the position; a window that does not resize has one size.
                std::array<uint32_t, 18> hints {};
                hints[0] = 4 | 2;   // PPosition | PSize
                if (!(window->styleMask() & kWindowStyleMaskResizable)) {
                    hints[0] |= 16 | 32;   // PMinSize | PMaxSize
                    hints[5] = hints[7] = uint32_t(width);
                    hints[6] = hints[8] = uint32_t(height);
                }
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, slot->xWindow, XCB_ATOM_WM_NORMAL_HINTS,
                    XCB_ATOM_WM_SIZE_HINTS, 32, uint32_t(hints.size()), hints.data());
            }
            static const char kClass[] = "tonara\0Tonara";
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, slot->xWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                sizeof kClass, kClass);
        }
        Shown& shown = *slot;
        if (window->title() != shown.title || !shown.mapped) {
            shown.title = window->title();
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, shown.xWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                uint32_t(shown.title.size()), shown.title.data());
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, shown.xWindow, m_atoms["_NET_WM_NAME"],
                m_atoms["UTF8_STRING"], 8, uint32_t(shown.title.size()), shown.title.data());
        }
        if (!CGRectEqualToRect(frame, shown.frame) || !shown.mapped) {
            const uint32_t values[] = {uint32_t(int32_t(topLeft.x)), uint32_t(int32_t(topLeft.y)), uint32_t(width), uint32_t(height)};
            xcb_configure_window(m_connection, shown.xWindow,
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
            shown.frame = frame;
            if (width != shown.width || height != shown.height) {
                shown.width = width;
                shown.height = height;
                shown.drawn.reset();
                if (shown.shmData) {
                    xcb_shm_detach(m_connection, shown.shmSegment);
                    shmdt(shown.shmData);
                    shown.shmData = nullptr;
                }
            }
            shown.needsDraw = true;
        }
        if (!shown.mapped) {
            xcb_map_window(m_connection, shown.xWindow);
            shown.mapped = true;
        }
    }
    // Windows ordered out or gone leave the display.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (std::find(live.begin(), live.end(), it->first) != live.end()) {
            ++it;
            continue;
        }
        if (it->second->shmData) {
            xcb_shm_detach(m_connection, it->second->shmSegment);
            shmdt(it->second->shmData);
        }
        xcb_destroy_window(m_connection, it->second->xWindow);
        it = m_shown.erase(it);
    }
    // The platform's order, front to back, raised back to front.
    if (live != m_stacking) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            xcb_configure_window(m_connection, m_shown[*it]->xWindow, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        m_stacking = live;
    }
    // The key window has the keyboard: a window manager would give a titled one the focus, nothing gives
    // an override-redirect one (or any window where no window manager runs) but the application.
    const auto key = keyWindow();
    const uint32_t keyNumber = key && key->isVisible() ? key->windowNumber() : 0;
    if (keyNumber != m_focused) {
        m_focused = keyNumber;
        if (keyNumber && m_shown.count(keyNumber))
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, m_shown[keyNumber]->xWindow, XCB_CURRENT_TIME);
    }
}

void X11Display::syncStrips()
{
    while (m_strips.size() > m_screens.size()) {
        xcb_destroy_window(m_connection, m_strips.back());
        m_strips.pop_back();
    }
    for (size_t index = 0; index < m_screens.size(); ++index) {
        const CGRect frame = m_screens[index].frame;
        const CGPoint topLeft = rootPointOf(CGPointMake(frame.origin.x, frame.origin.y + frame.size.height));
        const uint32_t geometry[] = {uint32_t(int32_t(topLeft.x)), uint32_t(int32_t(topLeft.y)),
            uint32_t(std::lround(frame.size.width * m_scale)), uint32_t(std::lround(kStripHeight * m_scale))};
        if (index == m_strips.size()) {
            const uint32_t strip = xcb_generate_id(m_connection);
            // The strip is a bar of the desktop's own colour; status item windows stand in front of it.
            const uint32_t values[] = {0xfff2f2f4, 1, XCB_EVENT_MASK_EXPOSURE};
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, strip, m_root, int16_t(geometry[0]), int16_t(geometry[1]),
                uint16_t(geometry[2]), uint16_t(geometry[3]), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_visual,
                XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
            const uint32_t dock = m_atoms["_NET_WM_WINDOW_TYPE_DOCK"];
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, strip, m_atoms["_NET_WM_WINDOW_TYPE"], XCB_ATOM_ATOM, 32, 1, &dock);
            xcb_map_window(m_connection, strip);
            // Below every window of the application.
            const uint32_t below = XCB_STACK_MODE_BELOW;
            xcb_configure_window(m_connection, strip, XCB_CONFIG_WINDOW_STACK_MODE, &below);
            m_strips.push_back(strip);
        } else {
            xcb_configure_window(m_connection, m_strips[index],
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, geometry);
        }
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
        xcb_change_window_attributes(m_connection, shown->xWindow, XCB_CW_CURSOR, &shape);
    if (shape)
        xcb_free_cursor(m_connection, shape);
    m_cursorName = name;
    m_cursorWindows = m_stacking;
}

void X11Display::syncGrab()
{
    // The front menu window takes the pointer and keyboard while it is shown, as a tracking menu does.
    Shown* menu = nullptr;
    for (const uint32_t number : m_stacking) {
        auto window = m_shown[number]->window.lock();
        if (window && dynamic_cast<MenuWindow*>(window.get())) {
            menu = m_shown[number].get();
            break;
        }
    }
    if (menu && !m_grabbing) {
        const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
        auto pointer = xcb_grab_pointer_reply(m_connection,
            xcb_grab_pointer(m_connection, 0, menu->xWindow, events, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        auto keyboard = xcb_grab_keyboard_reply(m_connection,
            xcb_grab_keyboard(m_connection, 0, menu->xWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        m_grabbing = (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS) || (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS);
        std::free(pointer);
        std::free(keyboard);
    } else if (!menu && m_grabbing) {
        xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
        m_grabbing = false;
    }
}

void X11Display::draw(Shown& shown)
{
    auto window = shown.window.lock();
    if (!window || !shown.mapped)
        return;
    const bool marked = window->contentView() && displayMarked(*window->contentView());
    const auto now = dispatch::MonotonicClock::now();
    if (!shown.needsDraw && !marked && shown.drawn && now - shown.drawnAt < kRedrawAtLeastEvery)
        return;
    shown.needsDraw = false;
    shown.drawnAt = now;
    auto bitmap = Bitmap::create(shown.width, shown.height);
    if (!bitmap)
        return;
    {
        graphics::CairoDrawingContext context(*bitmap);
        context.scale(m_scale, m_scale);
        // An opaque screen has no alpha: a backdrop of the window colour under what the window leaves clear.
        // A translucent window keeps its alpha for the compositor.
        if (!shown.translucent) {
            context.setFillColor(window->backgroundColor().value_or(graphics::Color {0.93, 0.93, 0.95, 1}).withAlpha(1));
            context.beginPath();
            context.addRect(CGRectMake(0, 0, shown.frame.size.width, shown.frame.size.height));
            context.fillPath();
        }
        drawWindow(*window, context, shown.frame);
    }
    // Only the bands of rows that differ from what the server shows travel, each cut to its changed columns.
    const size_t rowBytes = size_t(shown.width) * 4;
    const std::optional<Bitmap> previous = std::exchange(shown.drawn, std::move(*bitmap));
    const Bitmap* before = previous ? &*previous : nullptr;
    auto rowDiffers = [&](int row) {
        return !before
            || std::memcmp(before->data() + size_t(row) * before->stride(), shown.drawn->data() + size_t(row) * shown.drawn->stride(), rowBytes) != 0;
    };
    for (int row = 0; row < shown.height;) {
        if (!rowDiffers(row)) {
            ++row;
            continue;
        }
        const int top = row;
        int left = shown.width, right = 0;
        while (row < shown.height && rowDiffers(row)) {
            const auto* drawnRow = reinterpret_cast<const uint32_t*>(shown.drawn->data() + size_t(row) * shown.drawn->stride());
            const auto* shownRow = before ? reinterpret_cast<const uint32_t*>(before->data() + size_t(row) * before->stride()) : nullptr;
            int first = 0, last = shown.width - 1;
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
        send(shown, left, top, right - left, row - top);
    }
}

void X11Display::send(Shown& shown, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0 || !shown.drawn)
        return;
    m_rowsSentLastFrame += size_t(height);
    const Bitmap& bitmap = *shown.drawn;
    const uint32_t gc = shown.translucent ? m_argbGC : m_gc;
    const size_t rowBytes = size_t(shown.width) * 4;
    if (m_sharedMemory && !shown.shmData) {
        shown.shmId = shmget(IPC_PRIVATE, rowBytes * size_t(shown.height), IPC_CREAT | 0600);
        void* data = shown.shmId >= 0 ? shmat(shown.shmId, nullptr, 0) : reinterpret_cast<void*>(-1);
        if (data != reinterpret_cast<void*>(-1)) {
            shown.shmData = static_cast<uint8_t*>(data);
            shown.shmSegment = xcb_generate_id(m_connection);
            xcb_shm_attach(m_connection, shown.shmSegment, uint32_t(shown.shmId), 1);
        }
        // Marked for removal now: it goes once both sides let go of it.
        if (shown.shmId >= 0)
            shmctl(shown.shmId, IPC_RMID, nullptr);
    }
    if (shown.shmData) {
        for (int row = y; row < y + height; ++row)
            std::memcpy(shown.shmData + size_t(row) * rowBytes + size_t(x) * 4,
                bitmap.data() + size_t(row) * bitmap.stride() + size_t(x) * 4, size_t(width) * 4);
        xcb_shm_put_image(m_connection, shown.xWindow, gc, uint16_t(shown.width), uint16_t(shown.height), uint16_t(x),
            uint16_t(y), uint16_t(width), uint16_t(height), int16_t(x), int16_t(y), shown.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
            shown.shmSegment, 0);
        return;
    }
    // A request may carry at most the server's maximum length (in 4-byte units), less its header.
    const size_t stripBytes = size_t(width) * 4;
    const size_t maximumBytes = size_t(xcb_get_maximum_request_length(m_connection)) * 4 - 64;
    const int rowsPerStrip = int(std::max<size_t>(1, maximumBytes / stripBytes));
    std::vector<uint8_t> strip;
    for (int top = y; top < y + height; top += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, y + height - top);
        strip.resize(stripBytes * size_t(rows));
        for (int row = 0; row < rows; ++row)
            std::memcpy(strip.data() + size_t(row) * stripBytes, bitmap.data() + size_t(top + row) * bitmap.stride() + size_t(x) * 4, stripBytes);
        xcb_put_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, shown.xWindow, gc, uint16_t(width), uint16_t(rows), int16_t(x),
            int16_t(top), 0, shown.depth, uint32_t(strip.size()), strip.data());
    }
}

void X11Display::repaint(Shown& shown, int x, int y, int width, int height)
{
    if (!shown.drawn) {
        shown.needsDraw = true;
        return;
    }
    x = std::clamp(x, 0, shown.width);
    y = std::clamp(y, 0, shown.height);
    send(shown, x, y, std::min(width, shown.width - x), std::min(height, shown.height - y));
}

EventModifierFlags X11Display::modifierFlagsOf(uint16_t state) const
{
    EventModifierFlags flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= kEventModifierFlagShift;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= kEventModifierFlagCapsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= kEventModifierFlagControl;
    if (state & XCB_MOD_MASK_1)
        flags |= kEventModifierFlagOption;
    if (state & XCB_MOD_MASK_4)
        flags |= kEventModifierFlagCommand;
    return flags;
}

void X11Display::postPointer(Shown& shown, EventType type, int rootX, int rootY, uint16_t state, int clickCount)
{
    auto window = shown.window.lock();
    if (!window)
        return;
    // From the root's coordinates, which hold while the window moves under a drag.
    const CGPoint onScreen = screenPointOf(rootX, rootY);
    const CGPoint inWindow = CGPointMake(onScreen.x - shown.frame.origin.x, onScreen.y - shown.frame.origin.y);
    const EventModifierFlags flags = modifierFlagsOf(state);
    Pointer::setModifierFlags(flags);
    Pointer::moveTo(onScreen);
    const bool down = type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
    const bool up = type == EventType::LeftMouseUp || type == EventType::RightMouseUp || type == EventType::OtherMouseUp;
    const int button = type == EventType::LeftMouseDown || type == EventType::LeftMouseUp ? 0
        : type == EventType::RightMouseDown || type == EventType::RightMouseUp ? 1 : 2;
    if (down)
        Pointer::press(button);
    if (up)
        Pointer::release(button);
    // A press outside every window of the application (taken while a menu holds the pointer) is
    // another application's: the global monitors heard it through the pointer, the queue does not.
    const bool inside = inWindow.x >= 0 && inWindow.y >= 0 && inWindow.x < shown.frame.size.width && inWindow.y < shown.frame.size.height;
    Event event = Event::mouseEvent(type, inWindow, flags, secondsNow(), window->windowNumber(), clickCount, down ? 1.f : 0.f);
    event.cgLocation = CGPointMake(onScreen.x, m_screens.front().frame.size.height - onScreen.y);
    if (handToMenu(event, onScreen))
        return;
    if ((down || up) && !inside)
        return;
    Application::shared().postEvent(std::move(event));
}

void X11Display::postKey(Shown* shown, bool down, uint8_t keycode)
{
    auto& keyboard = *m_keyboard;
    if (!keyboard.state)
        return;
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(keyboard.state, keycode);
    const auto virtualKey = virtualKeyOf(keycode);
    const uint16_t code = virtualKey.value_or(0xFFFF);
    std::string characters, ignoringModifiers;
    if (auto special = platformCharactersOf(symbol)) {
        characters = ignoringModifiers = *special;
    } else {
        char buffer[64];
        if (xkb_state_key_get_utf8(keyboard.state, keycode, buffer, sizeof buffer) > 0)
            characters = buffer;
        const xkb_keysym_t* plain = nullptr;
        const xkb_layout_index_t layout = xkb_state_key_get_layout(keyboard.state, keycode);
        if (xkb_keymap_key_get_syms_by_level(keyboard.keymap, keycode, layout, 0, &plain) > 0
            && xkb_keysym_to_utf8(plain[0], buffer, sizeof buffer) > 0)
            ignoringModifiers = buffer;
    }
    const bool modifier = isModifierKey(code);
    const bool repeat = down && m_keysDown.test(keycode);
    m_keysDown.set(keycode, down);
    if (!repeat)
        xkb_state_update_key(keyboard.state, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    EventModifierFlags flags = 0;
    if (xkb_state_mod_name_is_active(keyboard.state, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0)
        flags |= kEventModifierFlagShift;
    if (xkb_state_mod_name_is_active(keyboard.state, XKB_MOD_NAME_CAPS, XKB_STATE_MODS_EFFECTIVE) > 0)
        flags |= kEventModifierFlagCapsLock;
    if (xkb_state_mod_name_is_active(keyboard.state, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0)
        flags |= kEventModifierFlagControl;
    if (xkb_state_mod_name_is_active(keyboard.state, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0)
        flags |= kEventModifierFlagOption;
    if (xkb_state_mod_name_is_active(keyboard.state, XKB_MOD_NAME_LOGO, XKB_STATE_MODS_EFFECTIVE) > 0)
        flags |= kEventModifierFlagCommand;
    if (code == 0x7E || code == 0x7D || code == 0x7B || code == 0x7C)
        flags |= kEventModifierFlagNumericPad | kEventModifierFlagFunction;
    Pointer::setModifierFlags(flags & kEventModifierFlagDeviceIndependentFlagsMask & ~(kEventModifierFlagNumericPad | kEventModifierFlagFunction));
    const uint32_t number = shown && shown->window.lock() ? shown->window.lock()->windowNumber() : 0;
    const CGPoint location = Event::mouseLocation();
    if (modifier) {
        if (!repeat)
            Application::shared().postEvent(Event::keyEvent(EventType::FlagsChanged, location, flags, secondsNow(), number, "", "", false, code));
        return;
    }
    Event event = Event::keyEvent(down ? EventType::KeyDown : EventType::KeyUp, location, flags, secondsNow(), number,
        characters, ignoringModifiers, repeat, code);
    if (handToMenu(event, location))
        return;
    Application::shared().postEvent(std::move(event));
}

void X11Display::dragWindow(Window& window, const Event& down)
{
    if (!down.cgLocation || !m_connection)
        return;
    const CGPoint start = *down.cgLocation;
    const CGPoint origin = window.frame().origin;
    constexpr auto kLongestPause = std::chrono::seconds(30);
    while (auto next = Application::shared().nextEventMatchingMask(kEventMaskLeftMouseDragged | kEventMaskLeftMouseUp,
               std::chrono::duration_cast<dispatch::Duration>(kLongestPause))) {
        // The global location runs downwards; the screen's upwards.
        if (next->cgLocation)
            window.setFrameOrigin(CGPointMake(origin.x + next->cgLocation->x - start.x, origin.y - (next->cgLocation->y - start.y)));
        if (next->type == EventType::LeftMouseUp || !m_connection)
            break;
    }
}

namespace {

// A button of an alert window: a press answers the alert with the button's place.
class AlertButton final : public Button {
public:
    AlertButton(CGRect frame, std::function<void()> pressed) : Button(frame), m_pressed(std::move(pressed)) { }
    void mouseDown(const Event&) override { m_pressed(); }

private:
    std::function<void()> m_pressed;
};

} // namespace

int X11Display::runAlert(const AlertRecord& alert)
{
    constexpr CGFloat kWidth = 420, kHeight = 150, kMargin = 20, kButtonWidth = 96, kButtonHeight = 28;
    const CGRect visible = Screen::mainScreen() ? Screen::mainScreen()->visibleFrame() : CGRectMake(0, 0, 800, 600);
    auto window = Window::create(CGRectMake(visible.origin.x + (visible.size.width - kWidth) / 2,
                                     visible.origin.y + visible.size.height * 2 / 3 - kHeight / 2, kWidth, kHeight),
        kWindowStyleMaskTitled);
    window->setTitle(alert.messageText);
    auto& application = Application::shared();
    auto message = TextField::create(CGRectMake(kMargin, kHeight - kMargin - 22, kWidth - 2 * kMargin, 22));
    message->setStringValue(alert.messageText);
    message->setEditable(false);
    message->setBezeled(false);
    window->contentView()->addSubview(message);
    auto informative = TextField::create(CGRectMake(kMargin, kButtonHeight + 2 * kMargin, kWidth - 2 * kMargin, 40));
    informative->setStringValue(alert.informativeText);
    informative->setEditable(false);
    informative->setBezeled(false);
    window->contentView()->addSubview(informative);
    // The first button at the right, the others leftwards, as alerts place them.
    std::optional<int> cancel;
    for (size_t index = 0; index < alert.buttons.size(); ++index) {
        const CGFloat right = kWidth - kMargin - CGFloat(index) * (kButtonWidth + 12);
        auto button = std::make_shared<AlertButton>(CGRectMake(right - kButtonWidth, kMargin, kButtonWidth, kButtonHeight),
            [&application, index] { application.stopModalWithCode(ModalResponse(index)); });
        button->setTitle(alert.buttons[index]);
        window->contentView()->addSubview(button);
        if (alert.buttons[index] == "Cancel")
            cancel = int(index);
    }
    // Return answers the first button, Escape a "Cancel" one.
    auto keys = Event::addLocalMonitorForEventsMatchingMask(kEventMaskKeyDown, [&](const Event& event) -> std::optional<Event> {
        if (event.keyCode == kVK_Return) {
            application.stopModalWithCode(0);
            return std::nullopt;
        }
        if (event.keyCode == kVK_Escape && cancel) {
            application.stopModalWithCode(*cancel);
            return std::nullopt;
        }
        return event;
    });
    window->makeKeyAndOrderFront();
    frame();
    const ModalResponse response = application.runModalForWindow(window);
    Event::removeMonitor(keys);
    window->orderOut();
    frame();
    return response >= 0 && response < ModalResponse(alert.buttons.size()) ? int(response) : 0;
}

bool X11Display::handToMenu(const Event& event, CGPoint screenPoint)
{
    // The session of the front menu shown, if it tracks: the menus' own loop takes the pointer and keys.
    std::vector<std::shared_ptr<MenuWindow>> menus;
    for (const uint32_t number : m_stacking) {
        if (auto menu = std::dynamic_pointer_cast<MenuWindow>(m_shown[number]->window.lock()))
            menus.push_back(std::move(menu));
    }
    auto session = !menus.empty() && menus.front()->menu() ? MenuTrackingSession::sessionTracking(*menus.front()->menu()) : nullptr;
    if (!session || !session->isTracking())
        return false;
    if (event.isKeyEvent()) {
        if (event.type == EventType::KeyDown)
            session->handleEvent(MenuTrackingEvent(event));
        return true;
    }
    std::shared_ptr<MenuItemObject> under;
    bool overAMenu = false;
    for (const auto& window : menus) {
        if (!CGRectContainsPoint(window->frame(), screenPoint))
            continue;
        overAMenu = true;
        for (const auto& item : window->menu() ? window->menu()->items() : std::vector<std::shared_ptr<MenuItemObject>>()) {
            if (auto row = window->screenFrameOfItem(*item); row && CGRectContainsPoint(*row, screenPoint)) {
                under = item;
                break;
            }
        }
        break;
    }
    switch (event.type) {
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
        if (under && under != m_pointedItem.lock())
            session->pointAt(under);
        m_pointedItem = under;
        break;
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
        // A press away from every menu closes them, as it does on any desktop.
        if (!overAMenu)
            session->cancel();
        break;
    case EventType::LeftMouseUp:
        if (under)
            session->click(under);
        break;
    default:
        break;
    }
    return true;
}

void X11Display::handleEvent(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    const uint8_t type = event->response_type & 0x7f;
    if (m_randrEvent && (type == m_randrEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrEvent + XCB_RANDR_NOTIFY)) {
        readScreens();
        return;
    }
    if (m_xkbEvent && type == m_xkbEvent) {
        const auto* xkb = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
        if (xkb->xkbType == XCB_XKB_STATE_NOTIFY && m_keyboard->state)
            xkb_state_update_mask(m_keyboard->state, xkb->baseMods, xkb->latchedMods, xkb->lockedMods, uint32_t(xkb->baseGroup),
                uint32_t(xkb->latchedGroup), xkb->lockedGroup);
        else if (xkb->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkb->xkbType == XCB_XKB_MAP_NOTIFY)
            readKeymap();
        return;
    }
    switch (type) {
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (Shown* shown = shownByXWindow(expose->window); shown)
            repaint(*shown, expose->x, expose->y, expose->width, expose->height);
        return;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->type == m_atoms["WM_PROTOCOLS"] && message->data.data32[0] == m_atoms["WM_DELETE_WINDOW"]) {
            if (Shown* shown = shownByXWindow(message->window)) {
                // The window manager's close button.
                if (auto window = shown->window.lock())
                    window->close();
            }
        }
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // A window manager moved a titled window (its own drag): the platform's frame follows.
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        Shown* shown = shownByXWindow(configure->window);
        auto window = shown ? shown->window.lock() : nullptr;
        if (!window || shown->overrideRedirect || !(configure->response_type & 0x80))
            return;
        const CGPoint bottomLeft = screenPointOf(configure->x, configure->y + int(configure->height));
        if (bottomLeft.x != shown->frame.origin.x || bottomLeft.y != shown->frame.origin.y) {
            window->setFrameOrigin(bottomLeft);
            shown->frame = window->frame();
        }
        return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        Shown* shown = shownByXWindow(button->event);
        if (!shown)
            return;
        const bool press = type == XCB_BUTTON_PRESS;
        if (button->detail >= 4 && button->detail <= 7) {
            if (!press)
                return;
            auto window = shown->window.lock();
            if (!window)
                return;
            // One notch is one line; up and left scroll towards the start.
            const CGFloat dy = button->detail == 4 ? 1 : button->detail == 5 ? -1 : 0;
            const CGFloat dx = button->detail == 6 ? 1 : button->detail == 7 ? -1 : 0;
            const CGPoint inWindow = CGPointMake(button->event_x / m_scale, shown->frame.size.height - button->event_y / m_scale);
            Pointer::moveTo(CGPointMake(shown->frame.origin.x + inWindow.x, shown->frame.origin.y + inWindow.y));
            Event scroll = Event::scrollEvent(inWindow, window->windowNumber(), dx, dy, false, kEventPhaseNone);
            scroll.modifierFlags = modifierFlagsOf(button->state);
            Application::shared().postEvent(std::move(scroll));
            return;
        }
        const int which = button->detail == 1 ? 0 : button->detail == 3 ? 1 : 2;
        int clicks = 1;
        if (press) {
            const bool follows = m_lastPress.button == button->detail && button->time - m_lastPress.time <= kDoubleClickMs
                && std::abs(button->event_x - m_lastPress.x) <= kDoubleClickSlop && std::abs(button->event_y - m_lastPress.y) <= kDoubleClickSlop;
            m_lastPress = {button->detail, button->time, button->event_x, button->event_y, follows ? m_lastPress.count + 1 : 1};
        }
        clicks = m_lastPress.button == button->detail ? m_lastPress.count : 1;
        const EventType down[] = {EventType::LeftMouseDown, EventType::RightMouseDown, EventType::OtherMouseDown};
        const EventType up[] = {EventType::LeftMouseUp, EventType::RightMouseUp, EventType::OtherMouseUp};
        postPointer(*shown, press ? down[which] : up[which], button->root_x, button->root_y, button->state, clicks);
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        Shown* shown = shownByXWindow(motion->event);
        if (!shown)
            return;
        const EventType kind = motion->state & XCB_BUTTON_MASK_1 ? EventType::LeftMouseDragged
            : motion->state & XCB_BUTTON_MASK_3                  ? EventType::RightMouseDragged
            : motion->state & XCB_BUTTON_MASK_2                  ? EventType::OtherMouseDragged
                                                                 : EventType::MouseMoved;
        postPointer(*shown, kind, motion->root_x, motion->root_y, motion->state, 0);
        return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        // Entering and leaving are moves to the window's tracking areas, which tell their owners.
        const auto* crossing = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        if (Shown* shown = shownByXWindow(crossing->event))
            postPointer(*shown, EventType::MouseMoved, crossing->root_x, crossing->root_y, crossing->state, 0);
        return;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        postKey(shownByXWindow(key->event), type == XCB_KEY_PRESS, key->detail);
        return;
    }
    case XCB_FOCUS_IN: {
        const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
            return;
        Shown* shown = shownByXWindow(focus->event);
        auto window = shown ? shown->window.lock() : nullptr;
        if (!window)
            return;
        Application::shared().activateIgnoringOtherApps(true);
        if (!window->isKeyWindow() && window->canBecomeKeyWindow()) {
            window->makeKeyWindow();
            m_focused = window->windowNumber();
        }
        return;
    }
    case XCB_FOCUS_OUT: {
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return;
        // The focus went to another application's window: this one is no longer active.
        auto reply = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const uint32_t now = reply ? reply->focus : 0;
        std::free(reply);
        if (!shownByXWindow(now) && now != XCB_INPUT_FOCUS_POINTER_ROOT && now != XCB_NONE)
            Application::shared().deactivate();
        return;
    }
    default:
        return;
    }
}

} // namespace platform::appkit

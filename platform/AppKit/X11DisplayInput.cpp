// platform::appkit::X11Display's input: the server's events turned into the platform's, posted to the event queue
// as the headless window server posts them (or handed to a tracking menu), and the window drag the pointer leads.
#include "platform/AppKit/X11Display.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowCursorRects.h"
#include "platform/AppKit/X11ShownWindow.h"
#include "platform/Dispatch/Clock.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace platform::appkit {

namespace {

// Both limits are inclusive: milliseconds of the server's time, and pixels on each axis
// separately.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;

// Events are stamped with the monotonic clock as they are handled here, not with the time the
// server put in them.
double secondsNow()
{
    return std::chrono::duration<double>(dispatch::MonotonicClock::now().time_since_epoch()).count();
}

// Mod1 and Mod4 are where X11 keymaps usually put Alt and Super, here Option and Command. A state
// of 0x41 (Shift and Mod4) gives Shift and Command. For a button event the state is the one just
// before it.
EventModifierFlags modifierFlagsOf(uint16_t state)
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

} // namespace

void X11Display::handleEvent(const void* raw)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(raw);
    // The top bit only marks events another client sent with SendEvent, so it is masked off to
    // compare types. The configure case below reads it from the unmasked field.
    const uint8_t type = event->response_type & 0x7f;
    // Extensions get their event numbers from the server at run time, so they are compared here
    // and not in the switch. A base of 0 skips the check.
    const uint8_t randr = m_server.randrEvent;
    if (randr && (type == randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randr + XCB_RANDR_NOTIFY)) {
        readScreens();
        return;
    }
    // Generic events of all extensions share one type; the extension's opcode tells whose this is.
    if (type == XCB_GE_GENERIC && m_server.xinputOpcode
        && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == m_server.xinputOpcode) {
        handleXInputEvent(event);
        return;
    }
    if (m_keyboard.eventBase() && type == m_keyboard.eventBase()) {
        m_keyboard.handleEvent(m_server.connection, event);
        return;
    }
    switch (type) {
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (X11ShownWindow* shown = shownByXWindow(expose->window); shown)
            shown->repaint(expose->x, expose->y, expose->width, expose->height);
        return;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // WM_PROTOCOLS messages serve several protocols; the first data word says which one is
        // meant.
        if (message->type == m_server.atom("WM_PROTOCOLS") && message->data.data32[0] == m_server.atom("WM_DELETE_WINDOW")) {
            if (X11ShownWindow* shown = shownByXWindow(message->window)) {
                // The window manager's close button.
                if (auto window = shown->window())
                    window->close();
            }
        }
        return;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // A window manager moved a titled window (its own drag): the platform's frame follows.
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        X11ShownWindow* shown = shownByXWindow(configure->window);
        auto window = shown ? shown->window() : nullptr;
        // Only configure events marked as sent by a client count: a window manager sends those
        // with root coordinates, while the server's own are relative to the parent, which may be
        // the manager's frame. Override-redirect windows are not moved by a window manager, so
        // they are left out.
        if (!window || shown->isOverrideRedirect() || !(configure->response_type & 0x80))
            return;
        // X11 gives the top edge, the platform wants the bottom one: y 100 with height 300 means
        // root row 400, which the layout then converts.
        const CGPoint bottomLeft = m_layout.screenPointOf(configure->x, configure->y + int(configure->height));
        if (bottomLeft.x != shown->frame().origin.x || bottomLeft.y != shown->frame().origin.y) {
            window->setFrameOrigin(bottomLeft);
            // The frame is read back from the window, so both hold the same value even if the
            // window adjusted the origin it was given.
            shown->setFrame(window->frame());
        }
        return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        X11ShownWindow* shown = shownByXWindow(button->event);
        if (!shown)
            return;
        const bool press = type == XCB_BUTTON_PRESS;
        // Buttons 4 to 7 are the wheel. Each notch comes as a press and a release, so the release
        // is dropped to keep it from scrolling twice.
        if (button->detail >= 4 && button->detail <= 7) {
            if (!press)
                return;
            auto window = shown->window();
            if (!window)
                return;
            // One notch is one line; up and left scroll towards the start.
            const CGFloat dy = button->detail == 4 ? 1 : button->detail == 5 ? -1 : 0;
            const CGFloat dx = button->detail == 6 ? 1 : button->detail == 7 ? -1 : 0;
            // Pixels from the top become points from the bottom: at scale 2, in a window 300
            // points high, event_y 100 gives 300 - 50 = 250.
            const CGPoint inWindow = CGPointMake(button->event_x / m_server.scale, shown->frame().size.height - button->event_y / m_server.scale);
            Pointer::moveTo(CGPointMake(shown->frame().origin.x + inWindow.x, shown->frame().origin.y + inWindow.y));
            Event scroll = Event::scrollEvent(inWindow, window->windowNumber(), dx, dy, false, kEventPhaseNone);
            scroll.modifierFlags = modifierFlagsOf(button->state);
            Application::shared().postEvent(std::move(scroll));
            return;
        }
        // X11 numbers left 1, middle 2 and right 3; the platform's order is left 0, right 1, other
        // 2. Side buttons count as other too.
        const int which = button->detail == 1 ? 0 : button->detail == 3 ? 1 : 2;
        int clicks = 1;
        if (press) {
            // Each press is compared with the one before it, not with the first of the series:
            // presses at 1000, 1400 and 1800 ms in one place count 1, 2, 3. The unsigned
            // subtraction stays right when the server's 32-bit time wraps.
            const bool follows = m_lastPress.button == button->detail && button->time - m_lastPress.time <= kDoubleClickMs
                && std::abs(button->event_x - m_lastPress.x) <= kDoubleClickSlop && std::abs(button->event_y - m_lastPress.y) <= kDoubleClickSlop;
            // The braces are evaluated before the assignment, so the count read here is still the
            // previous press's.
            m_lastPress = {button->detail, button->time, button->event_x, button->event_y, follows ? m_lastPress.count + 1 : 1};
        }
        // A release carries the count of its button's last press, so a double click ends with a
        // count of 2. If another button was pressed since, it carries 1.
        clicks = m_lastPress.button == button->detail ? m_lastPress.count : 1;
        const EventType down[] = {EventType::LeftMouseDown, EventType::RightMouseDown, EventType::OtherMouseDown};
        const EventType up[] = {EventType::LeftMouseUp, EventType::RightMouseUp, EventType::OtherMouseUp};
        postPointer(*shown, press ? down[which] : up[which], button->root_x, button->root_y, button->state, clicks);
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        X11ShownWindow* shown = shownByXWindow(motion->event);
        if (!shown)
            return;
        // With several buttons held the left one decides, then the right, then the middle.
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
        // Scroll valuators are absolute and run on while the pointer is over other applications'
        // windows. A value left at 100 and found at 700 would otherwise scroll by 600 at once.
        if (type == XCB_ENTER_NOTIFY)
            m_scrollValuators.resetBaselines();
        // Moving into a child window is not leaving. After a real leave, the zero makes
        // followCursorRects() ask the views for their rectangles again on the next move inside.
        if (type == XCB_LEAVE_NOTIFY && crossing->detail != XCB_NOTIFY_DETAIL_INFERIOR)
            m_cursorRectsWindow = 0;
        if (X11ShownWindow* shown = shownByXWindow(crossing->event))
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
        // A grab, such as a menu's, sends focus events as it begins and ends although the focus
        // has not really moved.
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB)
            return;
        X11ShownWindow* shown = shownByXWindow(focus->event);
        auto window = shown ? shown->window() : nullptr;
        if (!window)
            return;
        Application::shared().activateIgnoringOtherApps(true);
        if (!window->isKeyWindow() && window->canBecomeKeyWindow()) {
            window->makeKeyWindow();
            // The server has already given this window the focus, so it is recorded as the one
            // that has it.
            m_focused = window->windowNumber();
        }
        return;
    }
    case XCB_FOCUS_OUT: {
        const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
        if (focus->mode == XCB_NOTIFY_MODE_GRAB || focus->mode == XCB_NOTIFY_MODE_UNGRAB || focus->detail == XCB_NOTIFY_DETAIL_INFERIOR)
            return;
        // The focus went to another application's window: this one is no longer active.
        auto reply = xcb_get_input_focus_reply(m_server.connection, xcb_get_input_focus(m_server.connection), nullptr);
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

// The counterpart of the wheel buttons in handleEvent(): the same conversion of the position, but
// the scroll is marked precise and the delta may be a fraction of a line.
void X11Display::postPreciseScroll(X11ShownWindow& shown, int eventX, int eventY, uint16_t state, X11ScrollValuators::Delta delta)
{
    auto window = shown.window();
    if (!window)
        return;
    const CGPoint inWindow = CGPointMake(eventX / m_server.scale, shown.frame().size.height - eventY / m_server.scale);
    Pointer::moveTo(CGPointMake(shown.frame().origin.x + inWindow.x, shown.frame().origin.y + inWindow.y));
    Event scroll = Event::scrollEvent(inWindow, window->windowNumber(), CGFloat(delta.x), CGFloat(delta.y), true, kEventPhaseNone);
    scroll.modifierFlags = modifierFlagsOf(state);
    Application::shared().postEvent(std::move(scroll));
}

// First the shared pointer state is brought up to date, then the event is offered to the menu, to
// the live resize and last to the queue. The first one that takes it ends the path.
void X11Display::postPointer(X11ShownWindow& shown, EventType type, int rootX, int rootY, uint16_t state, int clickCount)
{
    auto window = shown.window();
    if (!window)
        return;
    // From the root's coordinates, which hold while the window moves under a drag.
    const CGPoint onScreen = m_layout.screenPointOf(rootX, rootY);
    // Both points are already in screen coordinates with y upwards, so no flip is needed here.
    const CGPoint inWindow = CGPointMake(onScreen.x - shown.frame().origin.x, onScreen.y - shown.frame().origin.y);
    const EventModifierFlags flags = modifierFlagsOf(state);
    Pointer::setModifierFlags(flags);
    // The pointer is moved before the button is pressed or released, so that the change happens at
    // the event's place.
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
    const bool inside = inWindow.x >= 0 && inWindow.y >= 0 && inWindow.x < shown.frame().size.width && inWindow.y < shown.frame().size.height;
    // As the platform does, not while a button is held: a drag keeps the cursor it started with.
    if (inside && type == EventType::MouseMoved)
        followCursorRects(*window, inWindow);
    Event event = Event::mouseEvent(type, inWindow, flags, secondsNow(), window->windowNumber(), clickCount, down ? 1.f : 0.f);
    // The global location runs down from the top of the first screen: with a height of 1080, a
    // point at y 1000 has global y 80. The layout must hold at least one screen.
    event.cgLocation = CGPointMake(onScreen.x, m_layout.screens().front().frame.size.height - onScreen.y);
    if (m_menuGrab.handToMenu(shownMenus(), event, onScreen))
        return;
    if (m_liveResize.handle(*window, event, onScreen))
        return;
    if ((down || up) && !inside)
        return;
    Application::shared().postEvent(std::move(event));
}

// The views are asked for their rectangles once per entry into a window; later moves only look up
// the point and act when the answer differs from the last one.
void X11Display::followCursorRects(Window& window, CGPoint inWindow)
{
    // A view dragging with a cursor of its own turned the rectangles off: its cursor stays.
    if (!areCursorRectsEnabled(window))
        return;
    if (m_cursorRectsWindow != window.windowNumber()) {
        m_cursorRectsWindow = window.windowNumber();
        // A std::function, because the walk calls itself: each view first, then its subviews.
        const std::function<void(View&)> reset = [&](View& view) {
            invalidateCursorRectsForView(window, view);
            for (const auto& subview : view.subviews())
                reset(*subview);
        };
        if (auto content = window.contentView())
            reset(*content);
    }
    auto wanted = cursorForPoint(window, inWindow);
    // While the pointer stays in one rectangle nothing is set, so a cursor the application chose
    // there in the meantime stays until the pointer crosses a border.
    if (wanted == m_rectCursor)
        return;
    m_rectCursor = std::move(wanted);
    // No rectangle under the pointer means the arrow.
    Cursor(m_rectCursor.value_or("arrow")).set();
}

void X11Display::postKey(X11ShownWindow* shown, bool down, uint8_t keycode)
{
    // The keyboard is told of releases as well as presses, even when no window of the display has
    // the key event. A key it gives no answer for is dropped.
    const auto key = m_keyboard.key(keycode, down);
    if (!key)
        return;
    const EventModifierFlags flags = key->flags;
    // The keypad and function flags describe the key that was struck, not a modifier being held,
    // so the pointer's state goes without them. The event itself keeps them.
    Pointer::setModifierFlags(flags & kEventModifierFlagDeviceIndependentFlagsMask & ~(kEventModifierFlagNumericPad | kEventModifierFlagFunction));
    const auto window = shown ? shown->window() : nullptr;
    const uint32_t number = window ? window->windowNumber() : 0;
    const CGPoint location = Event::mouseLocation();
    // Press and release of a modifier both become FlagsChanged, where the flags tell which it was.
    // Repeats change nothing and are dropped, and menus are not offered these events.
    if (key->modifier) {
        if (!key->repeat)
            Application::shared().postEvent(Event::keyEvent(EventType::FlagsChanged, location, flags, secondsNow(), number, "", "", false, key->code));
        return;
    }
    Event event = Event::keyEvent(down ? EventType::KeyDown : EventType::KeyUp, location, flags, secondsNow(), number,
        key->characters, key->charactersIgnoringModifiers, key->repeat, key->code);
    if (m_menuGrab.handToMenu(shownMenus(), event, location))
        return;
    Application::shared().postEvent(std::move(event));
}

// Runs its own event loop and returns when the button is released, the display closes or the
// events stop coming.
void X11Display::dragWindow(Window& window, const Event& down)
{
    if (!down.cgLocation || !isOpen())
        return;
    // Each position is worked out from this start and not from the last step, so errors do not add
    // up. Global locations are used because those in the window shift as it moves.
    const CGPoint start = *down.cgLocation;
    const CGPoint origin = window.frame().origin;
    // If neither a drag nor the release comes for this long, the drag ends, so a lost release
    // cannot hold the loop forever.
    constexpr auto kLongestPause = std::chrono::seconds(30);
    while (auto next = Application::shared().nextEventMatchingMask(kEventMaskLeftMouseDragged | kEventMaskLeftMouseUp,
               std::chrono::duration_cast<dispatch::Duration>(kLongestPause))) {
        // The global location runs downwards; the screen's upwards.
        if (next->cgLocation)
            window.setFrameOrigin(CGPointMake(origin.x + next->cgLocation->x - start.x, origin.y - (next->cgLocation->y - start.y)));
        // Checked after the move, so the release's own position still counts. The display may have
        // closed while the loop waited.
        if (next->type == EventType::LeftMouseUp || !isOpen())
            break;
    }
}

} // namespace platform::appkit

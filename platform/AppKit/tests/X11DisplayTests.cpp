// X11Display under a private Xvfb, with XTEST as a person's hand: clicks, keys and the wheel reach the platform's
// views, windows sit where their frames say, repaint when uncovered, show what was drawn off screen, follow RandR
// monitors, grab for a menu, and a closing display ends in one message.
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/WindowCursorRects.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/MenuTrackingSession.h"
#include "platform/AppKit/MenuWindow.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Cursor.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/AppKit/X11Display.h"
#include "platform/AppKit/X11LiveResize.h"
#include "platform/AppKit/X11StatusStrips.h"
#include "platform/AudioToolbox/AlertSound.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/CoreGraphics/testing/XvfbServer.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
// The XKB header names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/socket.h>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace platform::appkit {
namespace {

using graphics::Bitmap;
using graphics::testing::XvfbServer;

// Sizes are compared first, so the loop never asks the second bitmap for a pixel outside it. The
// comparison is exact: one pixel that differs makes the bitmaps different.
bool samePixels(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// Hears what reaches it, and takes the keyboard.
// Moves its window when pressed, as a custom title bar does.
class DragHandle : public View {
public:
    using View::View;
    // The whole drag is handed to the window from the press, so this view needs no handlers for
    // the movement or the release.
    void mouseDown(const Event& event) override { window()->performWindowDragWithEvent(event); }
};

// Counts the clicks its cell's tracking says ended inside it, as a push button acts on them.
class PressButton : public View, public Control {
public:
    using View::View;
    // The tracking call comes back after the button has gone up, so the count does not move while
    // the button is held. A true result adds 1 and a false one adds 0.
    void mouseDown(const Event& event) override { presses += cell().trackMouse(event, bounds(), *this, true); }
    int presses = 0;
};

// Says where a cursor of its own shows, as a text field or a divider does.
class CursorArea : public View {
public:
    CursorArea(CGRect frame, std::string cursor) : View(frame), m_cursor(std::move(cursor)) { }
    // Covers the whole view, so the cursor should change exactly at the view's edges.
    void resetCursorRects() override { addCursorRect(bounds(), m_cursor); }

private:
    std::string m_cursor;
};

// Keeps what it receives in public fields, in order of arrival, for a test to compare with a full
// list. It draws nothing until a test sets its flag, so the window's own colour shows through.
class Recorder : public View {
public:
    explicit Recorder(CGRect frame) : View(frame) { }
    // Without this the keyboard test could not make the view first responder.
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const Event& event) override { clicks.push_back(event.clickCount); }
    // Key codes and flags are added together, so one index describes one press in both lists.
    // Characters are joined into a single string and have no such index.
    void keyDown(const Event& event) override
    {
        typed += event.characters;
        keyCodes.push_back(event.keyCode);
        flags.push_back(event.modifierFlags);
    }
    void scrollWheel(const Event& event) override { scrolls.push_back(event.scrollingDeltaY); }
    void mouseEntered(const Event&) override { crossings += "in "; }
    void mouseExited(const Event&) override { crossings += "out "; }
    std::string crossings;
    void drawRect(graphics::DrawingContext& context, CGRect) const override
    {
        if (!painted)
            return;
        // A band of colour across the top rows, for a change of few rows.
        context.setFillColor(graphics::Color {0.8, 0.1, 0.1, 1});
        context.beginPath();
        // The y axis points up, so the top rows are at the high end: in a view 272 high the band
        // runs from 268 to 272.
        context.addRect(CGRectMake(0, bounds().size.height - 4, bounds().size.width, 4));
        context.fillPath();
    }
    std::vector<int> clicks;
    std::string typed;
    std::vector<uint16_t> keyCodes;
    std::vector<EventModifierFlags> flags;
    std::vector<CGFloat> scrolls;
    // A plain field: changing it marks nothing for drawing, so a test that sets it also calls
    // setNeedsDisplay.
    bool painted = false;
};

// The deadline is the present moment, so a turn of the loop handles what is ready and does not
// wait. It goes on while a turn reports a handled source, which also takes in work queued by the
// work just done.
void runMainQueue()
{
    auto& loop = dispatch::RunLoop::main();
    while (loop.runInMode(dispatch::RunLoop::kDefaultMode, dispatch::MonotonicClock::now(), true)
        == dispatch::RunLoop::Result::HandledSource) {
    }
}

// Two clients share one private server: the display being tested, and a second connection that
// plays the person and asks the server what it really has. Checks made through the second do not
// depend on the display's own bookkeeping.
struct X11DisplayTest : ::testing::Test {
    void SetUp() override
    {
        // Where no server can be started the test is skipped. TearDown still runs then, with
        // neither a display nor a second connection, which is why it checks both.
        auto started = XvfbServer::start(1024, 768);
        if (!started)
            GTEST_SKIP() << started.error().message;
        server = std::move(*started);
        auto opened = X11Display::open(server->displayName());
        ASSERT_TRUE(opened) << opened.error().message;
        display = *opened;
        // xcb_connect returns an object even when it fails, so the error has to be asked for and a
        // null check would tell nothing.
        hand = xcb_connect(server->displayName().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(hand));
        // The root of the server's first screen. Fake motion, grabs and coordinate queries are all
        // given relative to it.
        root = xcb_setup_roots_iterator(xcb_get_setup(hand)).data->root;
    }
    void TearDown() override
    {
        // Windows go while the display is still open, then the display closes, then the second
        // connection. The server is a member and is stopped after all of them, when the fixture is
        // destroyed.
        for (auto& window : windows)
            window->orderOut();
        windows.clear();
        if (display)
            display->close();
        if (hand)
            xcb_disconnect(hand);
    }

    // Shows a window as key and in front and returns once the server has settled. The window is
    // also kept in the fixture's list, so TearDown orders it out even when the test stops early.
    std::shared_ptr<Window> show(CGRect frame, WindowStyleMask style = kWindowStyleMaskTitled)
    {
        auto window = Window::create(frame, style);
        window->makeKeyAndOrderFront();
        windows.push_back(window);
        settle();
        return window;
    }
    // The server has done what the hand asked, and the display served what came of it.
    void settle()
    {
        // Sends pending drawing first. The focus query after it is there for its reply: the server
        // handles one client's requests in order, so the reply means that everything the hand sent
        // before has been done.
        display->frame();
        std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
        // Each batch of events may queue work on the main queue, and that work may cause more
        // events. The loop ends when a wait brings nothing, and the frame at the end draws what
        // came of it all.
        while (display->waitForEvents(50)) {
            runMainQueue();
        }
        runMainQueue();
        display->frame();
    }
    void moveTo(CGPoint screenPoint)
    {
        // Tests speak in screen points with y up, while the server counts pixels from the top left
        // with y down. The display does the conversion, so the scale is taken into account as
        // well.
        const CGPoint at = display->rootPointOf(screenPoint);
        // A detail of 0 makes the motion absolute, so the result does not depend on where the
        // pointer was.
        xcb_test_fake_input(hand, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x), int16_t(at.y), 0);
        settle();
    }
    void button(uint8_t number)
    {
        // Both halves are sent before anything is served, so the release is already on its way
        // when the press is delivered. Button 1 is the main button; X reports wheel notches as
        // buttons 4 and 5.
        xcb_test_fake_input(hand, XCB_BUTTON_PRESS, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_BUTTON_RELEASE, number, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // Evdev positions, as X11 keycodes.
    void key(uint8_t evdev, bool shift = false)
    {
        // An X11 keycode is the evdev code plus 8, so the D key, 32, is sent as 40 and the left
        // Shift, 42, as 50. Shift goes down before the key and up after it, so both halves of the
        // key carry it.
        if (shift)
            xcb_test_fake_input(hand, XCB_KEY_PRESS, 42 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_KEY_PRESS, uint8_t(evdev + 8), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_KEY_RELEASE, uint8_t(evdev + 8), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (shift)
            xcb_test_fake_input(hand, XCB_KEY_RELEASE, 42 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
    }
    // Where the server has the window: its top left on the root.
    std::pair<int, int> rootOrigin(uint32_t xWindow)
    {
        // Translates the window's own point 0, 0 into root coordinates. The answer is in pixels
        // from the top left, so tests turn their y values before comparing.
        auto reply = xcb_translate_coordinates_reply(hand, xcb_translate_coordinates(hand, xWindow, root, 0, 0), nullptr);
        std::pair<int, int> at {reply->dst_x, reply->dst_y};
        std::free(reply);
        return at;
    }
    // The hand acts once a modal run or a tracking loop is up: the main run loop serves common-mode timers meanwhile.
    std::shared_ptr<dispatch::RunLoopTimer> actLater(std::function<void()> act)
    {
        // The action is copied into the timer, so a temporary lambda may be passed. What it
        // captures by reference must still exist 200 ms later, and callers hold the returned timer
        // until the blocking call has ended.
        auto timer = dispatch::RunLoopTimer::create(dispatch::MonotonicClock::now() + std::chrono::milliseconds(200),
            dispatch::Duration::zero(), [act](dispatch::RunLoopTimer&) { act(); });
        dispatch::RunLoop::main().addTimer(timer, dispatch::RunLoop::kCommonModes);
        return timer;
    }
    // The server gives the pointer to one client at a time, so a refusal here means that another
    // client holds it. This checks a grab from outside the display's own account of it.
    bool handCanGrabPointer()
    {
        auto reply = xcb_grab_pointer_reply(hand,
            xcb_grab_pointer(hand, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (granted)
            xcb_ungrab_pointer(hand, XCB_CURRENT_TIME);
        // A round trip after the release of the grab, so the probe has let go before the caller
        // goes on and cannot stand in the way of a grab the display makes next.
        std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
        return granted;
    }

    // Declared first and so destroyed last, after the windows and the display that talk to it.
    std::unique_ptr<XvfbServer> server;
    std::shared_ptr<X11Display> display;
    xcb_connection_t* hand = nullptr;
    uint32_t root = 0;
    std::vector<std::shared_ptr<Window>> windows;
};

TEST_F(X11DisplayTest, TheWindowSystemIsChosenByItsVariable)
{
    // The fixture has already opened a display, and this test is about how one gets opened, so
    // that one is closed first.
    display->close();
    const char* before = std::getenv("DISPLAY");
    // Copied into a string, since the pointer getenv gives may not survive the setenv that
    // follows.
    const std::optional<std::string> previousDisplay = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("DISPLAY", server->displayName().c_str(), 1);
    const struct {
        const char* chosen;   // nullptr: unset
        bool opens;
        const char* error;    // nullptr: none
    } cases[] = {
        {nullptr, false, nullptr},
        {"headless", false, nullptr},
        {"wayland", false, "TONARA_WINDOW_SYSTEM is \"wayland\"; it may be \"x11\" or \"headless\""},
        {"x11", true, nullptr},
    };
    // Success and an open display are separate results. Unset and "headless" succeed with no
    // display, "x11" succeeds with one, and an unknown name is an error whose message repeats the
    // name.
    for (const auto& row : cases) {
        if (row.chosen)
            setenv("TONARA_WINDOW_SYSTEM", row.chosen, 1);
        else
            unsetenv("TONARA_WINDOW_SYSTEM");
        auto started = X11Display::startIfChosen();
        ASSERT_EQ(started.ok(), row.error == nullptr) << (row.chosen ? row.chosen : "unset");
        if (row.error) {
            EXPECT_EQ(started.error().message, row.error);
            continue;
        }
        EXPECT_EQ(bool(*started), row.opens);
        if (*started) {
            EXPECT_EQ(X11Display::current(), *started);
            // Kept in the fixture, so the remaining checks and TearDown use this display and close
            // it.
            display = *started;
        }
    }
    // The environment belongs to the whole process, so both variables are put back for the tests
    // that follow.
    unsetenv("TONARA_WINDOW_SYSTEM");
    if (previousDisplay)
        setenv("DISPLAY", previousDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(X11DisplayTest, WindowsStandWhereTheirFramesSayWithTheAxisTurned)
{
    ASSERT_EQ(Screen::screens().size(), 1u);
    EXPECT_TRUE(CGRectEqualToRect(Screen::mainScreen()->frame(), CGRectMake(0, 0, 1024, 768)));
    // Titled: the window manager's; borderless (a panel, a popover, a menu): override-redirect.
    const struct {
        WindowStyleMask style;
        bool overrideRedirect;
    } cases[] = {{kWindowStyleMaskTitled | kWindowStyleMaskClosable, false}, {kWindowStyleMaskBorderless, true}};
    for (const auto& row : cases) {
        auto window = show(CGRectMake(100, 100, 300, 200), row.style);
        const uint32_t xWindow = display->xWindowOf(window->windowNumber());
        ASSERT_NE(xWindow, 0u);
        // A titled window's frame has the title bar above its content.
        const CGRect frame = window->frame();
        // The top edge is origin.y plus the height, measured from the bottom, so it is taken from
        // 768. For the borderless window that is 768 − 100 − 200 = 468. The titled one is worked
        // out from its full frame, which is taller than the content rectangle asked for.
        EXPECT_EQ(rootOrigin(xWindow), std::make_pair(100, int(768 - frame.origin.y - frame.size.height)));
        auto attributes = xcb_get_window_attributes_reply(hand, xcb_get_window_attributes(hand, xWindow), nullptr);
        EXPECT_EQ(bool(attributes->override_redirect), row.overrideRedirect);
        // Viewable means mapped, with every ancestor mapped too, so the window can really show on
        // the screen.
        EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
        std::free(attributes);
        window->orderOut();
        settle();
        // Ordering a window out ends its link to an X window, and 0 is the answer for a window
        // that has none.
        EXPECT_EQ(display->xWindowOf(window->windowNumber()), 0u);
    }
    // The strip at the top of the screen.
    EXPECT_EQ(rootOrigin(display->stripWindowOf(0)), std::make_pair(0, 0));
}

TEST_F(X11DisplayTest, TheWindowManagersCloseButtonClosesTheWindow)
{
    auto window = show(CGRectMake(100, 100, 300, 200), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
    const uint32_t xWindow = display->xWindowOf(window->windowNumber());
    // Atoms are numbers handed out by the server, so they are asked for by name. The second
    // argument, 0, creates the name if nobody has used it yet.
    auto atom = [&](const char* name) {
        auto reply = xcb_intern_atom_reply(hand, xcb_intern_atom(hand, 0, uint16_t(std::strlen(name)), name), nullptr);
        const uint32_t value = reply->atom;
        std::free(reply);
        return value;
    };
    // What a window manager sends when its close button is clicked.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xWindow;
    message.type = atom("WM_PROTOCOLS");
    // The message type says that this is a window manager protocol and the first data word says
    // which one. The second word is the time stamp that goes with it.
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is how a message from the hand reaches the display.
    xcb_send_event(hand, 0, xWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(display->xWindowOf(window->windowNumber()), 0u);
}

TEST_F(X11DisplayTest, ClicksAndTheWheelReachTheViewUnderThePointer)
{
    auto window = show(CGRectMake(200, 200, 300, 200));
    auto left = std::make_shared<Recorder>(CGRectMake(20, 20, 100, 100));
    auto right = std::make_shared<Recorder>(CGRectMake(160, 20, 100, 100));
    window->contentView()->addSubview(left);
    window->contentView()->addSubview(right);
    settle();
    // The window stands at 200, 200, so this is 50, 50 inside it, within the left view, which
    // spans 20 to 120 both ways.
    moveTo(CGPointMake(200 + 50, 200 + 50));
    button(1);
    EXPECT_EQ(left->clicks, (std::vector<int> {1}));
    EXPECT_TRUE(right->clicks.empty());

    // Two presses close together are a double click; a wheel notch up scrolls by one line upwards.
    moveTo(CGPointMake(200 + 200, 200 + 60));
    button(1);
    button(1);
    // The first click here counts as 1 although the other view was clicked just before, so a click
    // elsewhere does not add to the count. The second, on the same spot, counts as 2.
    EXPECT_EQ(right->clicks, (std::vector<int> {1, 2}));
    auto& recorder = right;
    button(4);
    button(5);
    EXPECT_EQ(recorder->scrolls, (std::vector<CGFloat> {1, -1}));
}

TEST_F(X11DisplayTest, ATitledWindowOrderedFrontWhileActiveTakesTheFirstClickAsAClick)
{
    // As an application shows its settings: ordered front and activated, never made key by name.
    Application::shared().activateIgnoringOtherApps(true);
    auto window = Window::create(CGRectMake(200, 200, 300, 200), kWindowStyleMaskTitled);
    auto apply = std::make_shared<PressButton>(CGRectMake(50, 50, 120, 30));
    window->contentView()->addSubview(apply);
    window->orderFrontRegardless();
    windows.push_back(window);
    settle();
    EXPECT_TRUE(window->isKeyWindow()) << "focused as a window manager focuses a new window";
    // In the window this is 110, 65: the middle of the button, which spans 50 to 170 across and 50
    // to 80 up.
    moveTo(CGPointMake(200 + 110, 200 + 65));
    button(1);
    EXPECT_EQ(apply->presses, 1);
    // A panel (override-redirect) is nobody's to focus.
    auto panel = Window::create(CGRectMake(600, 200, 100, 100), kWindowStyleMaskBorderless);
    // The key window is taken away first, so that no other window is there to hold the focus. The
    // panel must still not become key.
    window->orderOut();
    panel->orderFrontRegardless();
    windows.push_back(panel);
    settle();
    EXPECT_FALSE(panel->isKeyWindow());
}

TEST_F(X11DisplayTest, AClearWindowBackgroundShowsTheWindowColourOfItsAppearance)
{
    // Markup windows leave their background clear: the screen has no alpha to show it with.
    auto window = show(CGRectMake(100, 100, 200, 100), kWindowStyleMaskBorderless);
    window->setBackgroundColor(graphics::Color::clear());
    // Draws the new background before the capture, which reads what the server shows.
    display->frame();
    auto shown = display->capture(window->windowNumber());
    ASSERT_TRUE(shown);
    const graphics::Color expected = SystemColors::windowBackgroundColor().resolvedFor(*window->contentView()->effectiveAppearance());
    // Two pixels in from the top left corner of a borderless window, where nothing but the
    // background is drawn.
    const graphics::Pixel corner = shown->pixel(2, 2);
    // Colour parts run from 0 to 1 and pixels from 0 to 255, so a difference of 1 is left for
    // rounding.
    EXPECT_NEAR(corner.red, expected.red * 255, 1);
    EXPECT_NEAR(corner.green, expected.green * 255, 1);
    EXPECT_NEAR(corner.blue, expected.blue * 255, 1);
}

TEST_F(X11DisplayTest, AButtonHeldDownWhileItsPressIsDeliveredActsOnTheLaterRelease)
{
    // A person's click: the press reaches the button's tracking loop while the finger is still down.
    auto window = show(CGRectMake(200, 200, 300, 200));
    auto button = std::make_shared<PressButton>(CGRectMake(50, 50, 120, 30));
    window->contentView()->addSubview(button);
    settle();
    // A short name for the live count, read by the timer's action and again at the end. The local
    // button hides the fixture's function of the same name, so the events below are sent by hand.
    const int& pressed = button->presses;
    moveTo(CGPointMake(200 + 110, 200 + 65));
    // The release has to come from a timer: the settle call below is held inside the button's
    // tracking loop until the button goes up, so no later line of the test could send it.
    auto release = actLater([&] {
        EXPECT_EQ(pressed, 0) << "nothing before the release";
        xcb_test_fake_input(hand, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // xcb keeps requests in a buffer, and nothing after this line in the action asks for a
        // reply, so without the flush the release might not leave and the tracking would go on
        // waiting.
        xcb_flush(hand);
    });
    xcb_test_fake_input(hand, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    settle();
    EXPECT_EQ(pressed, 1);
}

// An audio system of the test's own in this process, from its world's description.
std::shared_ptr<coreaudio::HAL> installAudioWorld(const char* description)
{
    auto world = coreaudio::AudioWorldReader::read(description);
    EXPECT_TRUE(world.ok()) << world.error().message;
    auto hal = coreaudio::HAL::create(world.value()).value();
    // Makes it the current audio system for the whole process, which is why each test that calls
    // this sets the current one back to null at its end.
    coreaudio::HAL::setCurrent(hal);
    return hal;
}

TEST_F(X11DisplayTest, ABeepIsTheAlertSoundOnTheSoundEffectsDevice)
{
    auto hal = installAudioWorld(R"({"devices": [{"uid": "Speakers", "sampleRate": 48000, "output": {"streams": [{"channels": 2}]}}],
        "defaults": {"output": "Speakers", "soundEffects": "Speakers"}})");
    const AudioObjectID speakers = hal->deviceForUID("Speakers");
    // Switched on before the beep, so the recording has the chime from its first cycle.
    hal->io().setRecording(speakers, true);
    Sound::resetPlayed();
    Sound::beep();
    // The audio system runs on the real clock here: the chime's procedure goes once it has played.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (hal->io().procedureCount(speakers) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(hal->io().procedureCount(speakers), 0u);
    std::vector<float> heard;
    for (const coreaudio::RecordedCycle& cycle : hal->io().takeRecording(speakers)) {
        // The two channels are interleaved, so a step of 2 picks the first channel's samples and
        // leaves one value per frame.
        for (size_t i = 0; i < cycle.streams[0].size(); i += 2)
            heard.push_back(cycle.streams[0][i]);
    }
    ASSERT_GE(heard.size(), 2400u);
    // Cut to 2400 frames, which is 50 ms at 48000 a second, so the measurement covers a fixed
    // stretch at the start however long the chime is.
    heard.resize(2400);
    // Measures the level at the alert's own frequency, so noise or silence of the right length
    // would not pass.
    EXPECT_GT(coreaudio::testing::decibels(coreaudio::testing::amplitudeAt(heard, 1, 0, audiotoolbox::AlertSound::kFrequency, 48000)), -20);
    EXPECT_EQ(Sound::beepCount(), 1u);
    // Takes the test's audio system away again, so a later test does not play into it.
    coreaudio::HAL::setCurrent(nullptr);
}

TEST_F(X11DisplayTest, ABeepWithNoSoundEffectsDeviceRingsTheServersBellFromAnyThread)
{
    // The one device here has an input and no output, so there is nothing to play the alert on and
    // the beep has to take the other way.
    auto hal = installAudioWorld(R"({"devices": [{"uid": "Mic", "input": {"streams": [{"channels": 1}]}}]})");
    // The hand hears the bell as a desktop's sound theme does: through the keyboard extension's bell notices.
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(hand, &xcb_xkb_id);
    ASSERT_TRUE(xkb && xkb->present);
    // A client has to announce the keyboard extension and its version before its other requests
    // are accepted.
    std::free(xcb_xkb_use_extension_reply(hand, xcb_xkb_use_extension(hand, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    xcb_xkb_select_events(hand, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
    // Waits until the server has taken the event selection, so the first bell cannot ring before
    // the hand is listening.
    std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
    Sound::resetPlayed();
    Sound::beep();
    // Joined at once, so the second beep has been made before the main queue is run below.
    std::thread([] { Sound::beep(); }).join();
    runMainQueue();
    // The order matters. The first round trip makes the server handle the bells sent on the
    // display's connection. The second brings their notices to the hand, since events sent before
    // a reply arrive before it. After that, polling finds them all.
    std::free(xcb_get_input_focus_reply(display->connection(), xcb_get_input_focus(display->connection()), nullptr));
    std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
    int rings = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(hand)) {
        const auto* notice = reinterpret_cast<const xcb_xkb_bell_notify_event_t*>(event);
        // The keyboard extension has one event code for all its events and tells the kinds apart
        // by a second field, so both are checked. The mask drops the bit that marks an event sent
        // by another client. A match adds 1.
        rings += (event->response_type & 0x7f) == xkb->first_event && notice->xkbType == XCB_XKB_BELL_NOTIFY;
        std::free(event);
    }
    EXPECT_EQ(rings, 2);
    EXPECT_EQ(Sound::beepCount(), 2u) << "still counted for the tests that read them";
    coreaudio::HAL::setCurrent(nullptr);
}

TEST_F(X11DisplayTest, ThePointerCrossingViewsWithCursorRectanglesChangesTheCursor)
{
    auto window = show(CGRectMake(200, 200, 300, 200));
    window->contentView()->addSubview(std::make_shared<CursorArea>(CGRectMake(20, 20, 100, 100), "IBeam"));
    window->contentView()->addSubview(std::make_shared<CursorArea>(CGRectMake(160, 20, 100, 100), "resizeLeftRight"));
    settle();
    // Done after the window has settled, so a cursor set while it was being shown does not count
    // for the first crossing.
    Cursor::resetForTesting();
    const struct {
        const char* where;
        CGPoint at;
        const char* cursor;
    } crossings[] = {
        {"the text area", CGPointMake(200 + 50, 200 + 50), "IBeam"},
        {"the divider", CGPointMake(200 + 200, 200 + 50), "resizeLeftRight"},
        {"the window's bare part", CGPointMake(200 + 140, 200 + 170), "arrow"},
        {"the text area again", CGPointMake(200 + 60, 200 + 60), "IBeam"},
    };
    // The pointer really travels from row to row. The bare part at 140, 170 lies between the two
    // areas and above both, and the last row shows that an area works again after it has been
    // left.
    for (const auto& row : crossings) {
        moveTo(row.at);
        ASSERT_TRUE(Cursor::current()) << row.where;
        EXPECT_EQ(Cursor::current()->name(), row.cursor) << row.where;
    }
    // While a view drags with a cursor of its own, the rectangles are off and its cursor stays.
    disableCursorRects(*window);
    Cursor("closedHand").set();
    // This is the divider's spot, where the second row got "resizeLeftRight". With the rectangles
    // off, the closed hand has to stay.
    moveTo(CGPointMake(200 + 200, 200 + 50));
    EXPECT_EQ(Cursor::current()->name(), "closedHand");
    // Matches the disabling above, so the window is left as it was found.
    enableCursorRects(*window);
}

TEST_F(X11DisplayTest, AClickOnAWindowBehindAnotherMakesItKeyAndFront)
{
    auto back = show(CGRectMake(100, 100, 300, 200));
    auto front = show(CGRectMake(250, 150, 300, 200));
    ASSERT_TRUE(front->isKeyWindow());
    // The back window spans 100 to 400 across and the front one starts at 250, so x = 150 meets
    // the back window alone.
    moveTo(CGPointMake(150, 150));   // on the back window only
    button(1);
    EXPECT_TRUE(back->isKeyWindow());
    // The server stacks it above the other now (query_tree lists bottom to top).
    auto tree = xcb_query_tree_reply(hand, xcb_query_tree(hand, root), nullptr);
    // The list lies inside the reply, so it is walked before the reply is freed.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int backAt = -1, frontAt = -1;
    for (int index = 0; index < count; ++index) {
        if (children[index] == display->xWindowOf(back->windowNumber()))
            backAt = index;
        if (children[index] == display->xWindowOf(front->windowNumber()))
            frontAt = index;
    }
    std::free(tree);
    // A higher index means nearer the top, so this checks the server's own stacking and not the
    // display's idea of it.
    EXPECT_GT(backAt, frontAt);
}

TEST_F(X11DisplayTest, ThePointerEnteringAndLeavingReachesTrackingAreas)
{
    auto window = show(CGRectMake(200, 200, 300, 200));
    auto recorder = std::make_shared<Recorder>(CGRectMake(20, 20, 100, 100));
    window->contentView()->addSubview(recorder);
    // The area covers the whole view and is active whether or not the window is key, so the result
    // rests on the pointer alone.
    recorder->addTrackingArea({recorder->bounds(), kTrackingMouseEnteredAndExited | kTrackingActiveAlways, recorder, {}});
    moveTo(CGPointMake(700, 600));   // away from the window
    moveTo(CGPointMake(250, 250));   // into the area
    EXPECT_EQ(recorder->crossings, "in ");
    moveTo(CGPointMake(700, 600));   // out of the window at once: only its leaving tells
    EXPECT_EQ(recorder->crossings, "in out ");
}

TEST_F(X11DisplayTest, FocusComingAndGoingActivatesAndDeactivatesTheApplication)
{
    auto window = show(CGRectMake(100, 100, 300, 200));
    EXPECT_TRUE(Application::shared().isActive());
    // Another client's window takes the keyboard.
    const uint32_t other = xcb_generate_id(hand);
    // Override-redirect, so the window is mapped at once without a window manager's say. The
    // server refuses the focus to a window that is not viewable.
    const uint32_t values[] = {1};
    xcb_create_window(hand, XCB_COPY_FROM_PARENT, other, root, 600, 100, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(hand, other);
    std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
    xcb_set_input_focus(hand, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
    // The display has to learn of the loss through the server's focus events: no call is made on
    // it or on the application in between.
    settle();
    EXPECT_FALSE(Application::shared().isActive());
    // And gives it back to the window.
    xcb_set_input_focus(hand, XCB_INPUT_FOCUS_PARENT, display->xWindowOf(window->windowNumber()), XCB_CURRENT_TIME);
    settle();
    EXPECT_TRUE(Application::shared().isActive());
    EXPECT_TRUE(window->isKeyWindow());
    // Destroyed after the focus has gone back to the display's window, so its going moves no
    // focus.
    xcb_destroy_window(hand, other);
}

TEST_F(X11DisplayTest, TypedKeysReachTheFirstResponderWithCharactersAndFlags)
{
    auto window = show(CGRectMake(200, 200, 300, 200));
    auto recorder = std::make_shared<Recorder>(CGRectMake(10, 10, 100, 100));
    window->contentView()->addSubview(recorder);
    ASSERT_TRUE(window->makeFirstResponder(recorder));
    moveTo(CGPointMake(260, 260));
    key(32, true);   // D
    key(18);         // e
    key(31);         // s
    key(37);         // k
    key(28);         // Return
    key(1);          // Escape
    // Shift was held for the first key alone, so one capital is followed by small letters. Return
    // and Escape arrive as characters too.
    EXPECT_EQ(recorder->typed, "Desk\r\x1b");
    // Six keys were pressed and Shift once besides. Shift on its own and the releases add no
    // entry.
    ASSERT_EQ(recorder->keyCodes.size(), 6u);
    EXPECT_EQ(recorder->keyCodes[0], kVK_ANSI_D);
    EXPECT_EQ(recorder->keyCodes[4], kVK_Return);
    EXPECT_EQ(recorder->keyCodes[5], kVK_Escape);
    EXPECT_TRUE(recorder->flags[0] & kEventModifierFlagShift);
    EXPECT_FALSE(recorder->flags[1] & kEventModifierFlagShift);

}

TEST_F(X11DisplayTest, TheServerShowsWhatWasDrawnAndRepaintsWhatWasCovered)
{
    auto window = show(CGRectMake(100, 100, 400, 300));
    auto recorder = std::make_shared<Recorder>(CGRectMake(0, 0, 400, 272));
    window->contentView()->addSubview(recorder);
    settle();
    const Bitmap* drawn = display->drawnBitmap(window->windowNumber());
    ASSERT_NE(drawn, nullptr);
    auto shown = display->capture(window->windowNumber());
    ASSERT_TRUE(shown) << shown.error().message;
    // Compares what the server holds with what the display drew, pixel by pixel, so a fault in
    // sending the image is seen apart from one in drawing it.
    EXPECT_TRUE(samePixels(*shown, *drawn));

    // Another client's window covers it (its title bar too), and goes.
    const uint32_t cover = xcb_generate_id(hand);
    // The values must stand in the order of the mask's bits, whatever order the mask is written
    // in: the background pixel first, then override-redirect.
    const uint32_t values[] = {0xff00ff00, 1};
    // The cover takes rows 330 to 530 of the root. The window's top is at 768 − 100 − 328 = 340,
    // so its title bar and the upper part of its content are hidden.
    xcb_create_window(hand, XCB_COPY_FROM_PARENT, cover, root, 120, 330, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(hand, cover);
    settle();
    // Its going exposes the part that was hidden. No view has changed, so the match below depends
    // on the display answering the exposure.
    xcb_destroy_window(hand, cover);
    settle();
    shown = display->capture(window->windowNumber());
    ASSERT_TRUE(shown);
    // The drawn bitmap is asked for again and not read through the earlier pointer, since frames
    // have been drawn since.
    EXPECT_TRUE(samePixels(*shown, *display->drawnBitmap(window->windowNumber())));

    // A change of a few rows sends those rows, not the window.
    recorder->painted = true;
    recorder->setNeedsDisplay(true);
    display->frame();
    // The band is 4 rows high. The whole view, 272 rows, was marked for drawing, and yet no more
    // than 8 rows may go to the server.
    EXPECT_GT(display->rowsSentLastFrame(), 0u);
    EXPECT_LE(display->rowsSentLastFrame(), 8u);
    settle();
    shown = display->capture(window->windowNumber());
    EXPECT_TRUE(samePixels(*shown, *display->drawnBitmap(window->windowNumber())));

    // And what the server shows is the window drawn off screen on its own, as the tests of drawing draw it, over the
    // window colour.
    auto alone = Bitmap::create(400, 328);
    ASSERT_TRUE(alone);
    {
        graphics::CairoDrawingContext context(*alone);
        context.setFillColor(SystemColors::windowBackgroundColor().resolvedFor(*window->contentView()->effectiveAppearance()));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 400, 328));
        context.fillPath();
        drawWindow(*window, context, window->frame());
    }
    // The capture was made after the band was painted, and the drawing off screen includes the
    // band as well, so both sides show the same state.
    EXPECT_TRUE(samePixels(*shown, *alone));
}

TEST_F(X11DisplayTest, AtTwiceTheScaleWindowsHaveTwiceThePixelsAndShowWhatWasDrawn)
{
    display->close();
    // Set just around the opening, so the display reads it and no later display in this process
    // does.
    setenv("GDK_SCALE", "2", 1);
    auto opened = X11Display::open(server->displayName());
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(opened);
    display = *opened;
    EXPECT_EQ(Screen::mainScreen()->backingScaleFactor(), 2);
    // The server is still 1024 × 768 pixels. At two pixels a point the screen is half that each
    // way.
    EXPECT_TRUE(CGRectEqualToRect(Screen::mainScreen()->frame(), CGRectMake(0, 0, 512, 384)));
    auto window = show(CGRectMake(100, 100, 200, 100), kWindowStyleMaskBorderless);
    window->contentView()->addSubview(std::make_shared<Recorder>(CGRectMake(0, 0, 200, 100)));
    settle();
    auto shown = display->capture(window->windowNumber());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 400);
    // In points the top is 384 − 100 − 100 = 184 from the screen's top, which is 368 pixels, the
    // same as 768 − 400. The left edge, 100 points, is at 200.
    EXPECT_EQ(rootOrigin(display->xWindowOf(window->windowNumber())), std::make_pair(200, 768 - 400));
    EXPECT_TRUE(samePixels(*shown, *display->drawnBitmap(window->windowNumber())));
}

TEST_F(X11DisplayTest, WhereACompositorRunsAWindowThatIsNotOpaqueKeepsItsAlpha)
{
    // The hand stands for a compositor: it owns the screen's compositing selection.
    display->close();
    // The selection's name ends in the screen's number, 0 here. Whoever owns it counts as the
    // compositor, and no compositing has to take place.
    auto selection = xcb_intern_atom_reply(hand, xcb_intern_atom(hand, 0, 13, "_NET_WM_CM_S0"), nullptr);
    const uint32_t owner = xcb_generate_id(hand);
    // Exists just to own the selection: it takes input only and is never mapped, so it cannot show
    // or cover anything.
    xcb_create_window(hand, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(hand, owner, selection->atom, XCB_CURRENT_TIME);
    std::free(selection);
    // The ownership must be in force before the display opens, hence the round trip between the
    // two.
    std::free(xcb_get_input_focus_reply(hand, xcb_get_input_focus(hand), nullptr));
    auto opened = X11Display::open(server->displayName());
    ASSERT_TRUE(opened);
    display = *opened;

    const struct {
        bool opaque;
        // Depth 32 has room for alpha beside the three colours and depth 24 has not, so the
        // window's depth tells whether its transparency can be kept.
        uint8_t depth;
    } cases[] = {{false, 32}, {true, 24}};
    for (const auto& row : cases) {
        auto window = Window::create(CGRectMake(100, 100, 200, 100), kWindowStyleMaskBorderless);
        window->setOpaque(row.opaque);
        window->orderFrontRegardless();
        windows.push_back(window);
        settle();
        auto geometry = xcb_get_geometry_reply(hand, xcb_get_geometry(hand, display->xWindowOf(window->windowNumber())), nullptr);
        ASSERT_TRUE(geometry);
        if (!row.opaque && geometry->depth != 32) {
            std::free(geometry);
            GTEST_SKIP() << "this Xvfb has no 32-bit visual";
        }
        EXPECT_EQ(geometry->depth, row.depth);
        std::free(geometry);
        // Nothing drawn in it: clear where translucent, the window colour where opaque.
        const auto corner = display->drawnBitmap(window->windowNumber())->pixel(1, 50);
        // Alpha must be 0 exactly when the window is not opaque, so one line checks both rows.
        EXPECT_EQ(corner.alpha == 0, !row.opaque);
        window->orderOut();
    }
}

TEST_F(X11DisplayTest, AWindowDragMovesTheWindowWithThePointer)
{
    auto window = show(CGRectMake(200, 200, 300, 200), kWindowStyleMaskBorderless);
    // Covers the whole content, so a press anywhere in the window starts the drag.
    window->contentView()->addSubview(std::make_shared<DragHandle>(CGRectMake(0, 0, 300, 200)));
    moveTo(CGPointMake(250, 250));
    const CGPoint at = display->rootPointOf(CGPointMake(250, 250));
    // Pressed, moved 50 right and 30 down, released: all there when the press is delivered.
    xcb_test_fake_input(hand, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // Root y grows downwards, so adding 30 moves the pointer down. No settle comes between the
    // three events: the drag has to find the movement and the release waiting.
    xcb_test_fake_input(hand, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x + 50), int16_t(at.y + 30), 0);
    xcb_test_fake_input(hand, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    settle();
    // 50 to the right gives 250. 30 down takes 30 from y, which gives 170.
    EXPECT_TRUE(CGPointEqualToPoint(window->frame().origin, CGPointMake(250, 170)))
        << window->frame().origin.x << ", " << window->frame().origin.y;
    // The server's window has to follow too: its top is 170 + 200 = 370 above the bottom of the
    // screen.
    EXPECT_EQ(rootOrigin(display->xWindowOf(window->windowNumber())), std::make_pair(250, 768 - 370));
}

TEST_F(X11DisplayTest, ADragOfABorderlessResizableWindowsEdgeOrCornerResizesItLiveAndAPressInsideStaysAClick)
{
    // The platform's areas: a band of 3 points an edge, corners 12 long. Frames in screen points, y up.
    struct Case {
        const char* name;
        CGPoint press;   // in the window, from its bottom left
        CGPoint by;      // the pointer's move on the screen
        CGRect frame;    // the window's frame after the release
    };
    // An edge follows one axis of the movement and a corner both. Dragging the right edge by 40,
    // 25 widens 300 to 340 and drops the 25. Dragging the left edge by 30 moves the origin to 230
    // and narrows to 270, so the right side stays at 500.
    const Case cases[] = {
        {"right edge", {299, 100}, {40, 25}, {{200, 200}, {340, 200}}},
        {"left edge keeps the right", {1, 100}, {30, 0}, {{230, 200}, {270, 200}}},
        {"top edge", {150, 198}, {10, 30}, {{200, 200}, {300, 230}}},
        {"bottom edge keeps the top", {150, 1}, {0, -20}, {{200, 180}, {300, 220}}},
        {"top right corner", {299, 195}, {40, 30}, {{200, 200}, {340, 230}}},
        {"inside: a click", {150, 100}, {40, 30}, {{200, 200}, {300, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = show(CGRectMake(200, 200, 300, 200), kWindowStyleMaskBorderless | kWindowStyleMaskResizable);
        auto recorder = std::make_shared<Recorder>(CGRectMake(0, 0, 300, 200));
        window->contentView()->addSubview(recorder);
        settle();
        // Half a point puts the pointer in the middle of its pixel, so turning the axis and
        // cutting to whole numbers cannot push it over an edge.
        moveTo(CGPointMake(200 + c.press.x + 0.5, 200 + c.press.y + 0.5));
        const CGPoint to = display->rootPointOf(CGPointMake(200 + c.press.x + 0.5 + c.by.x, 200 + c.press.y + 0.5 + c.by.y));
        xcb_test_fake_input(hand, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(to.x), int16_t(to.y), 0);
        // Comes back with the button still down, so the window can be looked at in mid-resize. The
        // release is sent separately below.
        settle();
        // Worked out from the expected frame, so the inside press, which keeps 300 × 200, is the
        // case that must not go live.
        const bool resizes = c.frame.size.width != 300 || c.frame.size.height != 200;
        EXPECT_EQ(window->inLiveResize(), resizes) << "live while the button is held";
        xcb_test_fake_input(hand, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        settle();
        EXPECT_FALSE(window->inLiveResize());
        EXPECT_TRUE(CGRectEqualToRect(window->frame(), c.frame)) << window->frame().origin.x << ", " << window->frame().origin.y
                                                                  << ", " << window->frame().size.width << " × " << window->frame().size.height;
        // The recorder fills the content, so a press handed on to the views would be counted here
        // wherever it fell.
        EXPECT_EQ(recorder->clicks.size(), resizes ? 0u : 1u) << "a resize's press reaches no view";
        // Out before the next case, which shows its window in the same place.
        window->orderOut();
        settle();
    }

    // A titled window's edges are the window manager's.
    auto titled = show(CGRectMake(200, 200, 300, 200), kWindowStyleMaskTitled | kWindowStyleMaskResizable);
    // The same point was on the right edge of the borderless window above, so it is the style that
    // makes the difference.
    EXPECT_FALSE(X11LiveResize::edgesAt(*titled, CGPointMake(299, 100)).any());
}

TEST_F(X11DisplayTest, ATrackedMenuTakesTheKeysAndEscapeGivesThePointerBack)
{
    auto menu = Menu::create("Output");
    menu->setAutoenablesItems(false);   // no responder here answers for the rows
    menu->addItem(MenuItemObject::create("Speakers", "choose:"));
    menu->addItem(MenuItemObject::create("Headphones", "choose:"));
    auto session = MenuTrackingSession::create(menu);
    // Returns while the menu is still tracking, so the keys can be sent from here without a timer.
    session->open();
    settle();
    ASSERT_TRUE(display->isGrabbing());
    key(108);   // Down
    // Nothing is highlighted at first, and the first Down goes to the top row and not past it.
    EXPECT_EQ(menu->highlightedItem(), menu->itemAtIndex(0));
    key(108);
    EXPECT_EQ(menu->highlightedItem(), menu->itemAtIndex(1));
    key(1);     // Escape
    EXPECT_FALSE(session->isTracking());
    EXPECT_FALSE(display->isGrabbing());
    // Asked of the server through the other client, since the display's own flag would not show a
    // grab that was left behind.
    EXPECT_TRUE(handCanGrabPointer());
}

TEST_F(X11DisplayTest, AStatusItemStandsOnTheStripAtTheTopOfTheScreen)
{
    auto item = StatusBar::systemStatusBar().statusItemWithLength(30);
    auto window = item->button()->window();
    ASSERT_TRUE(window);
    window->orderFrontRegardless();
    settle();
    const auto [x, y] = rootOrigin(display->xWindowOf(window->windowNumber()));
    EXPECT_EQ(y, 0);
    EXPECT_GE(x, 0);
    // The item ends where the desktop's own area begins, so its left edge depends on both its
    // length, 30, and that area's width.
    EXPECT_EQ(x + 30, 1024 - X11StatusStrips::kDesktopAreaWidth) << "left of the desktop's own end of the strip";
    // The status bar is shared by the whole process, so the item is taken out for the tests that
    // follow.
    StatusBar::systemStatusBar().removeStatusItem(item);
}

TEST_F(X11DisplayTest, AShownMenuHoldsThePointerUntilItGoes)
{
    auto menu = Menu::create("Output");
    menu->addItem(MenuItemObject::create("Speakers"));
    // Shows that the pointer is free to begin with. Without this, the refusal further down could
    // have another cause.
    ASSERT_TRUE(handCanGrabPointer());
    auto window = MenuWindow::show(menu, CGPointMake(300, 500));
    settle();
    EXPECT_TRUE(display->isGrabbing());
    // The display's flag and the server's answer are checked as a pair, both while the menu is up
    // and after it has gone.
    EXPECT_FALSE(handCanGrabPointer());
    window->dismiss();
    settle();
    EXPECT_FALSE(display->isGrabbing());
    EXPECT_TRUE(handCanGrabPointer());
}

TEST_F(X11DisplayTest, APopUpMenuOpensAtItsPointAndEscapeClosesIt)
{
    auto window = show(CGRectMake(200, 200, 300, 200));
    auto anchor = std::make_shared<Recorder>(CGRectMake(50, 40, 100, 30));
    window->contentView()->addSubview(anchor);
    auto menu = Menu::create("Output");
    menu->setAutoenablesItems(false);
    menu->addItem(MenuItemObject::create("Speakers", "choose:"));
    menu->addItem(MenuItemObject::create("Headphones", "choose:"));
    std::optional<CGRect> row;
    bool grabbed = false;
    // The pop-up call below does not return until the menu closes, so the looking and the Escape
    // key both happen in this action. What it finds is left in the two locals above.
    auto act = actLater([&] {
        display->frame();
        for (const auto& each : orderedWindows()) {
            if (auto shown = std::dynamic_pointer_cast<MenuWindow>(each))
                row = shown->screenFrameOfItem(*menu->itemAtIndex(1));
        }
        // Read before Escape is sent, while the menu is still up.
        grabbed = display->isGrabbing();
        xcb_test_fake_input(hand, XCB_KEY_PRESS, 1 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_KEY_RELEASE, 1 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(hand);
    });
    // "Headphones" lined up with the anchor's top left (window coordinates: the content sits at the frame's bottom).
    popUpMenuPositioningItem(menu, menu->itemAtIndex(1), CGPointMake(0, 30), anchor);
    // Empty if the timer did not run or no menu window was found, so this comes before the row is
    // read.
    ASSERT_TRUE(row);
    EXPECT_TRUE(grabbed);
    // Window origin, then the anchor's place in the window, then its height of 30 up to its top
    // edge: 250, 270. The row's top left must be the same point.
    const CGPoint anchorTopLeft = CGPointMake(200 + 50, 200 + 40 + 30);
    EXPECT_EQ(row->origin.x, anchorTopLeft.x);
    EXPECT_EQ(CGRectGetMaxY(*row), anchorTopLeft.y);
    settle();
    EXPECT_FALSE(display->isGrabbing());
    EXPECT_TRUE(handCanGrabPointer());
}

TEST_F(X11DisplayTest, AProgramCutOffWhileAMenuTracksLeavesNoGrab)
{
    auto menu = Menu::create("Output");
    menu->addItem(MenuItemObject::create("Speakers"));
    auto window = MenuWindow::show(menu, CGPointMake(300, 500));
    settle();
    ASSERT_TRUE(display->isGrabbing());
    ASSERT_FALSE(handCanGrabPointer());
    // As a killed program's connection goes: no goodbye, the socket just closes.
    std::vector<std::string> messages;
    // Installed before the connection is cut, so the one message cannot be missed.
    display->setClosedHandler([&](const std::string& message) { messages.push_back(message); });
    ::shutdown(xcb_get_file_descriptor(display->connection()), SHUT_RDWR);
    // The display finds out that its connection has gone while doing its ordinary work, and one
    // frame must be enough for that.
    display->frame();
    EXPECT_FALSE(display->isOpen());
    EXPECT_EQ(messages.size(), 1u);
    // The server lets the grab go once it has read the closed connection, which a loaded machine may take a while to.
    bool granted = false;
    // At most 500 tries with 10 ms between them, so about five seconds of waiting, and it ends at
    // the first grant.
    for (int attempt = 0; attempt < 500 && !granted; ++attempt) {
        granted = handCanGrabPointer();
        if (!granted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(granted);
    // The menu's window outlives the connection, so dismissing it has to work on a display that is
    // already closed.
    window->dismiss();
}

TEST_F(X11DisplayTest, ScreensFollowTheMonitorsRandRGives)
{
    int notices = 0;
    // Counts the notices of changed screens. The callback refers to a local, so the observer is
    // removed at the end of the test.
    auto token = observation::NotificationCenter::defaultCenter().addObserver(ApplicationDidChangeScreenParametersNotification,
        nullptr, nullptr, [&](const observation::Notification&) { ++notices; });
    auto name = xcb_intern_atom_reply(hand, xcb_intern_atom(hand, 0, 6, "SECOND"), nullptr);
    // All fields start at zero, so the monitor has y = 0 and no outputs. Those set below put it on
    // the right half of the root, 512 × 384.
    xcb_randr_monitor_info_t monitor {};
    monitor.name = name->atom;
    monitor.x = 512;
    monitor.width = 512;
    monitor.height = 384;
    monitor.width_in_millimeters = 100;
    monitor.height_in_millimeters = 75;
    std::free(name);
    // Sends the request and waits for the server's verdict, so a refusal is known here and skips
    // the test.
    xcb_generic_error_t* error = xcb_request_check(hand, xcb_randr_set_monitor_checked(hand, root, &monitor));
    if (error) {
        std::free(error);
        GTEST_SKIP() << "this Xvfb does not take RandR monitors";
    }
    // Xvfb takes a monitor of no output only now and then: the test goes on when the server lists it.
    auto listed = xcb_randr_get_monitors_reply(hand, xcb_randr_get_monitors(hand, root, 0), nullptr);
    const int count = listed ? listed->nMonitors : 0;
    std::free(listed);
    if (count < 2)
        GTEST_SKIP() << "this Xvfb took the RandR monitor but does not list it";
    // Asks for the screens to be read now, so the check does not depend on when the server's
    // notice arrives.
    display->readScreens();
    ASSERT_EQ(Screen::screens().size(), 2u);
    // Its top at the root's top: the platform puts its bottom at 768 − 384 over the primary's bottom.
    const CGRect second = Screen::screens()[1]->frame();
    EXPECT_TRUE(CGRectEqualToRect(second, CGRectMake(512, 384, 512, 384)))
        << second.origin.x << " " << second.origin.y << " " << second.size.width << " " << second.size.height;
    // A window left on no screen (Xvfb's monitors all lie on its one root, so it is put past them) comes to the main one.
    auto window = show(CGRectMake(700, 500, 200, 100), kWindowStyleMaskBorderless);
    // The root is 1024 wide, so x = 1100 is beyond both monitors.
    window->setFrameOrigin(CGPointMake(1100, 500));
    xcb_request_check(hand, xcb_randr_delete_monitor_checked(hand, root, monitor.name));
    display->readScreens();
    EXPECT_EQ(Screen::screens().size(), 1u);
    // Some overlap with the main screen is what is asked, not a certain position.
    EXPECT_TRUE(CGRectIntersectsRect(window->frame(), Screen::mainScreen()->frame()));
    // One for the monitor that came and one for the one that went. More are allowed, since the
    // server's own events may lead to a reading as well.
    EXPECT_GE(notices, 2);
    observation::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(X11DisplayTest, AnAlertIsAWindowThatWaitsForThePersonsAnswer)
{
    // Held outside the action, so the window can still be asked for its title and visibility after
    // the modal run has ended.
    std::shared_ptr<Window> shownAlert;
    // A click on the second button ("Cancel", left of the first).
    auto click = actLater([&] {
        // The alert is the frontmost window while it waits, so it is found without the alert
        // giving it out.
        shownAlert = orderedWindows().front();
        std::shared_ptr<View> cancel;
        for (const auto& view : shownAlert->contentView()->subviews()) {
            // The cast passes over subviews that are not buttons, and the title picks out the one
            // to click.
            if (auto button = std::dynamic_pointer_cast<Button>(view); button && button->title() == "Cancel")
                cancel = button;
        }
        ASSERT_TRUE(cancel);
        // A null target view means window coordinates. Adding the window's origin below gives
        // screen points, which are then turned into root pixels.
        const CGRect inWindow = cancel->convertRectToView(cancel->bounds(), nullptr);
        const CGPoint at = display->rootPointOf(CGPointMake(shownAlert->frame().origin.x + CGRectGetMidX(inWindow),
            shownAlert->frame().origin.y + CGRectGetMidY(inWindow)));
        xcb_test_fake_input(hand, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x), int16_t(at.y), 0);
        xcb_test_fake_input(hand, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(hand);
    });
    Alert alert;
    alert.setMessageText("Delete the group?");
    alert.addButton("Delete");
    alert.addButton("Cancel");
    // Buttons are numbered in the order they were added, so "Delete" answers with the first value
    // and "Cancel" with the one after it.
    EXPECT_EQ(alert.runModal(), Alert::kFirstButtonReturn + 1);
    ASSERT_TRUE(shownAlert);
    EXPECT_EQ(shownAlert->title(), "Delete the group?");
    EXPECT_FALSE(shownAlert->isVisible());

    // Return answers the first.
    auto type = actLater([&] {
        xcb_test_fake_input(hand, XCB_KEY_PRESS, 28 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(hand, XCB_KEY_RELEASE, 28 + 8, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(hand);
    });
    EXPECT_EQ(alert.runModal(), Alert::kFirstButtonReturn);
}

TEST_F(X11DisplayTest, AnOpenedURLGoesToTheDesktopsOpenerAsOneArgument)
{
    // A stand-in opener on PATH writes down the arguments it was given, one a line.
    const std::string folder = ::testing::TempDir() + "x11-opener";
    std::filesystem::create_directories(folder);
    const std::string log = folder + "/opened";
    {
        std::ofstream script(folder + "/xdg-open");
        // Goes through the arguments one by one and writes each on its own line, so an address
        // that had been split would leave more than one line.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << log << "; done\n";
    }
    std::filesystem::permissions(folder + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder comes first in the path, so this script is found before an opener the machine may
    // have.
    setenv("PATH", (folder + ":" + path).c_str(), 1);
    // Holds a semicolon, an ampersand and quotes, which a shell would act on. They come through
    // unchanged if the address is passed as an argument and not as part of a command line.
    auto url = foundation::URL::fromString("https://example.com/a?b=1;rm%20-rf&c='d'");
    ASSERT_TRUE(url);
    EXPECT_TRUE(openURL(*url));
    setenv("PATH", path.c_str(), 1);
    std::string text;
    // The opener is a process of its own and may write later than the call returns. The log is
    // looked at up to 50 times, 20 ms apart, until it has something in it.
    for (int attempt = 0; attempt < 50 && text.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        // With a null character as the delimiter the whole log is read, line breaks included, so
        // extra lines would show in the comparison.
        std::getline(in, text, '\0');
    }
    EXPECT_EQ(text, url->absoluteString() + "\n");
    std::filesystem::remove_all(folder);
}

TEST_F(X11DisplayTest, TheDisplayClosingGivesOneMessage)
{
    show(CGRectMake(100, 100, 200, 100));
    std::vector<std::string> messages;
    // Set before the server is stopped. Each message is kept, so a second one would be seen.
    display->setClosedHandler([&](const std::string& message) { messages.push_back(message); });
    // Stops the server under an open display that still has a window on it.
    server.reset();
    // Serves the display until it notices, with a limit of 20 waits so that a failure ends the
    // test.
    for (int attempt = 0; attempt < 20 && display->isOpen(); ++attempt)
        display->waitForEvents(100);
    // One more frame on the closed display: it must neither open it again nor give the message
    // twice.
    display->frame();
    EXPECT_FALSE(display->isOpen());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("closed the connection"), std::string::npos) << messages[0];
}

} // namespace
} // namespace platform::appkit

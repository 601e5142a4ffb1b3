// VLAURemoteGuestWindowTests: the logical key state, event gating and synthetic clicks of guest windows.
#include "VLAURemoteGuestWindow.h"
#include "VLAURemoteSurface.h"
#include "VLAURemoteViewRendezvousCapture.h"
#include "VLAURemoteViewRendezvousHooks.h"
#include "VLAURemoteViewServiceMarshal.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/HostedInput.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// The content view of the guest windows built below. Its handlers only bump their counters and do
// not call the base class, so a test reads from the counts exactly which events the window let
// through to its view. A right click has no counter here; for it the tests look at the beeps
// instead.
class CountingView : public View {
public:
    using View::View;
    void mouseDown(const Event&) override { ++mouseDowns; }
    void keyDown(const Event&) override { ++keyDowns; }
    void scrollWheel(const Event&) override { ++scrolls; }
    // The input test makes this view the first responder, which is how a key event sent to the
    // window ends up in keyDown.
    bool acceptsFirstResponder() const override { return true; }
    int mouseDowns = 0;
    int keyDowns = 0;
    int scrolls = 0;
};

// Returns a visible, untitled guest window whose view fills it, so a click at {50, 50} lands in
// the view. Ordering it in matters: the hit test passes over windows that are ordered out, and a
// synthetic click is posted only to a visible one.
std::shared_ptr<VLAURemoteGuestWindow> guestWindow()
{
    auto window = Window::create<VLAURemoteGuestWindow>(CGRectMake(0, 0, 200, 100), platform::appkit::WindowStyleMask(0));
    window->setContentView(std::make_shared<CountingView>(CGRectMake(0, 0, 200, 100)));
    window->orderFront();
    return window;
}

} // namespace

// Two facts about the host go in, and the key look comes out. In the second row only the host's
// window is key, and the guest still looks key, but it must not be told that it became key.
TEST(VLAURemoteGuestWindow, LooksKeyWhileItsHostHasFocusOrItsHostWindowIsKey)
{
    platform::testing::World world;
    struct Row { const char* name; bool focus; bool hostKey; bool looksKey; bool keyAppearance; };
    const Row rows[] = {
        {"focus and host key", true, true, true, true},
        {"host window key, view not first responder", false, true, true, true},
        {"neither", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = guestWindow();
        // Taken before the setters run, so that the later comparison shows that neither of them
        // moved the process's real key window.
        auto realKey = platform::appkit::keyWindow();
        window->setRemoteViewHostWindowIsKey(row.hostKey);
        window->setRemoteViewHasHostFocus(row.focus);
        EXPECT_EQ(window->remoteViewIsKeyWindow(), row.looksKey);
        EXPECT_EQ(window->hasKeyAppearance(), row.keyAppearance);
        EXPECT_EQ(platform::appkit::keyWindow(), realKey) << "the process's real key window stays as it was";
        if (!row.focus && row.hostKey) {
            EXPECT_EQ(window->becameKeyCount(), 0) << "drawn as key without taking typing";
        }
        // Once it is no guest, the values set above must stop counting: the answer has to equal
        // isKeyWindow() whatever the row had set.
        window->setGuest(false);
        EXPECT_EQ(window->remoteViewIsKeyWindow(), window->isKeyWindow()) << "reverted, it is a window like any other";
    }
}

// Each row sends one event to a fresh window and compares the totals, so no count carries over
// from the row before. A lock drops clicks and keys silently. A block stops only mouse buttons,
// with a beep, and worksWhenModal lifts it.
TEST(VLAURemoteGuestWindow, InputLockAndHostModalSessionsBlockWhatTheyShould)
{
    platform::testing::World world;
    struct Row {
        const char* name;
        bool locked;
        bool blocked;
        bool worksWhenModal;
        Event event;
        int mouseDowns;
        int keyDowns;
        int beeps;
    };
    // The events are built with window number 0, because the windows they go to do not exist yet.
    // The loop fills in the number.
    const Event click = Event::mouseEvent(EventType::LeftMouseDown, {50, 50}, 0, 0, 0, 1, 1);
    const Event rightClick = Event::mouseEvent(EventType::RightMouseDown, {50, 50}, 0, 0, 0, 1, 1);
    const Event key = Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, "a", "a", false, 0);
    const Row rows[] = {
        {"an open window takes the click", false, false, false, click, 1, 0, 0},
        {"a locked window drops the click", true, false, false, click, 0, 0, 0},
        {"a locked window drops keys", true, false, false, key, 0, 0, 0},
        {"a blocked window beeps at a click and drops it", false, true, false, click, 0, 0, 1},
        {"a blocked window beeps at a right click", false, true, false, rightClick, 0, 0, 1},
        {"a blocked window still takes keys", false, true, false, key, 0, 1, 0},
        {"a window that works when modal is never blocked", false, true, true, click, 1, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = guestWindow();
        auto view = std::static_pointer_cast<CountingView>(window->contentView());
        // Without a first responder the key rows could not tell a dropped key from one that had no
        // view to go to.
        window->makeFirstResponder(view);
        window->setRemoteViewInputLocked(row.locked);
        window->setRemoteViewHostBlocked(row.blocked);
        window->setWorksWhenModal(row.worksWhenModal);
        // A copy, since the rows are const and the number of this row's window is known only now.
        Event event = row.event;
        event.windowNumber = window->windowNumber();
        window->sendEvent(event);
        EXPECT_EQ(view->mouseDowns, row.mouseDowns);
        EXPECT_EQ(view->keyDowns, row.keyDowns);
        EXPECT_EQ(window->beepCount(), row.beeps);
    }
}

// A click counts as synthetic when it is a button going down or up at exactly {-1, -1}. A drag at
// that point is not one, and neither is a press at {-1, 0}, where only one coordinate matches.
TEST(VLAURemoteGuestWindow, SyntheticClicksAreThoseAtMinusOneOfMouseButtons)
{
    platform::testing::World world;
    struct Row { EventType type; CGPoint location; bool fake; };
    const Row rows[] = {
        {EventType::LeftMouseUp, {-1, -1}, true},
        {EventType::RightMouseDown, {-1, -1}, true},
        {EventType::LeftMouseDragged, {-1, -1}, false},
        {EventType::LeftMouseDown, {-1, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(VLAURemoteViewEventIsFake(Event::mouseEvent(row.type, row.location, 0, 0, 1, 1, 0)), row.fake);
    }
    // The check takes an optional, so the result of an event query can be handed to it directly.
    // No event is not a synthetic one.
    EXPECT_FALSE(VLAURemoteViewEventIsFake(std::nullopt));

    auto window = guestWindow();
    VLAURemoteViewPostFakeMouseEvent(*window, EventType::LeftMouseDown);
    // This also takes the event off the queue. If it stayed there, the query after orderOut()
    // would find it and the last expectation would fail.
    auto posted = Application::shared().nextEventMatchingMask(platform::appkit::kEventMaskLeftMouseDown, std::nullopt);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->windowNumber, window->windowNumber());
    EXPECT_TRUE(VLAURemoteViewEventIsFake(posted));
    window->orderOut();
    VLAURemoteViewPostFakeMouseEvent(*window, EventType::LeftMouseDown);
    EXPECT_FALSE(Application::shared().nextEventMatchingMask(platform::appkit::kEventMaskLeftMouseDown, std::nullopt))
        << "only a visible window gets one";
}

// The child covers 50 to 150 on both axes inside a parent of 400 by 300, so {60, 60} is in both
// and {200, 200} in the parent alone.
TEST(VLAURemoteGuestWindow, APointFindsTheChildOverItsParentAndPassesOverHiddenOrDeafWindows)
{
    platform::testing::World world;
    auto parent = guestWindow();
    parent->setFrame(CGRectMake(0, 0, 400, 300));
    auto child = guestWindow();
    child->setFrame(CGRectMake(50, 50, 100, 100));
    parent->addChildWindow(child, platform::appkit::WindowOrderingMode::Above);
    auto deaf = guestWindow();
    deaf->setFrame(CGRectMake(300, 0, 100, 100));
    // The higher level puts this window in front of the parent at {350, 50}. The parent can be the
    // answer there only if ignoring the mouse takes the window out of the search.
    deaf->setLevel(5);
    deaf->setIgnoresMouseEvents(true);
    struct Row { const char* name; CGPoint point; uint32_t expected; };
    const Row rows[] = {
        {"inside the child and its parent", {60, 60}, child->windowNumber()},
        {"inside the parent only", {200, 200}, parent->windowNumber()},
        {"a window that ignores the mouse is passed over", {350, 50}, parent->windowNumber()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VLAURemoteViewGuestWindowNumberAtPoint(row.point, 0), row.expected);
    }
    // The same point as in the first row now has to fall through to the parent.
    child->orderOut();
    EXPECT_EQ(VLAURemoteViewGuestWindowNumberAtPoint({60, 60}, 0), parent->windowNumber()) << "a hidden child";
}

namespace {

// Tries to take key focus on every click that reaches the window itself.
class StealingWindow : public VLAURemoteGuestWindow {
public:
    using VLAURemoteGuestWindow::VLAURemoteGuestWindow;
    // Runs inside sendEvent, so the attempt is judged while its click is still being handled. The
    // answer is stored, not checked here, because the expected one differs by row.
    void mouseDown(const Event&) override { steals.push_back(platform::appkit::KeyFocus::stealKeyFocusWithOptions(128)); }
    std::vector<int> steals;
};

} // namespace

TEST(VLAURemoteGuestWindow, ASyntheticClickNeverTakesKeyFocusAndARealOneMay)
{
    // Comes before any click, since the refusal expected for the synthetic one is the serving
    // side's own answer code.
    VLAURemoteViewServiceMarshal::installKeyFocusPolicy();
    // No content view is set, so that the clicks reach the window's own mouseDown.
    auto window = Window::create<StealingWindow>(CGRectMake(0, 0, 200, 100), platform::appkit::WindowStyleMask(0));
    window->orderFront();
    struct Row { const char* name; CGPoint location; int answer; };
    const Row rows[] = {
        {"a synthetic click", {-1, -1}, kVLAURemoteViewKeyFocusRefused},
        {"a real click", {5, 5}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same window and its list of answers grows, which is why back() is
        // read: it belongs to the click just sent.
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, row.location, 0, 0, window->windowNumber(), 1, 1));
        ASSERT_FALSE(window->steals.empty());
        EXPECT_EQ(window->steals.back(), row.answer);
    }
    (void)platform::appkit::KeyFocus::releaseKeyFocus();
    window->orderOut();
}

// {60, 60} lies in both windows and {300, 200} only in the guest. The guest has the higher level,
// so by level alone it would win at both points, as it does once the hooks are reset.
TEST(VLAURemoteGuestWindow, ARendezvousSurfaceUnderThePointWinsOverAGuestWindowOfAHigherLevel)
{
    platform::testing::World world;
    auto guest = guestWindow();
    guest->setFrame(CGRectMake(0, 0, 400, 300));
    guest->setLevel(8);
    auto surface = guestWindow();
    surface->setFrame(CGRectMake(50, 50, 100, 100));
    VLAURemoteViewRendezvousHooks hooks;
    // The hook holds a reference to the local `surface`, so the hooks have to be reset before this
    // test returns, or a later hit test would call into a dead variable.
    hooks.windowIsSurface = [&](const Window& window) { return &window == surface.get(); };
    VLAURemoteViewSetRendezvousHooks(hooks);
    EXPECT_EQ(VLAURemoteViewGuestWindowNumberAtPoint({60, 60}, 0), surface->windowNumber());
    EXPECT_EQ(VLAURemoteViewGuestWindowNumberAtPoint({300, 200}, 0), guest->windowNumber());
    VLAURemoteViewResetRendezvousHooks();
    EXPECT_EQ(VLAURemoteViewGuestWindowNumberAtPoint({60, 60}, 0), guest->windowNumber()) << "no surface: the level";
    guest->orderOut();
    surface->orderOut();
}

// Compares whole lines, so the order of the fields, their spacing and the (null) for an absent
// window are all fixed here.
TEST(VLAURemoteGuestWindow, TheOnScreenTraceLineNamesTheWindowItsParentsTheModalWindowAndWhatItIs)
{
    platform::testing::World world;
    auto parent = Window::create(CGRectMake(0, 0, 300, 200), platform::appkit::kWindowStyleMaskTitled);
    parent->orderFront();
    auto plain = Window::create<platform::appkit::Panel>(CGRectMake(0, 0, 100, 50));
    EXPECT_EQ(VLAURemoteViewGuestWindowOnScreenLine(*plain),
        "guest window on screen: NSPanel sheetParent=(null) parent=(null) modal=(null) surface=0 guest=0");

    auto guest = guestWindow();
    parent->addChildWindow(guest, platform::appkit::WindowOrderingMode::Above);
    EXPECT_EQ(VLAURemoteViewGuestWindowOnScreenLine(*guest),
        "guest window on screen: VLAURemoteGuestWindow sheetParent=(null) parent=NSWindow modal=(null) surface=0 "
        "guest=1");
    // The surface and guest fields are independent: with a surface set and the guest flag cleared,
    // the line reads surface=1 guest=0, the reverse of the line before.
    guest->setRemoteSurface(std::make_shared<VLAURemoteSurface>());
    guest->setGuest(false);
    // The session runs for the panel, yet it shows in the guest's line: the modal field names the
    // application's modal window, whichever window is described.
    auto session = Application::shared().beginModalSessionForWindow(plain);
    EXPECT_EQ(VLAURemoteViewGuestWindowOnScreenLine(*guest),
        "guest window on screen: VLAURemoteGuestWindow sheetParent=(null) parent=NSWindow modal=NSPanel surface=1 "
        "guest=0");
    // The application object is shared by the tests of this process, so the session must not
    // outlive this one.
    Application::shared().endModalSession(session);
    plain->orderOut();
    guest->setRemoteSurface(nullptr);
    parent->removeChildWindow(guest);
    guest->orderOut();
    parent->orderOut();
}

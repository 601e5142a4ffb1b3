// TNQXMarkupPopoverWindowEventsTests: key-downs for the content's owner, clicks that leave the key window alone, the
// body's double-click by the user's setting, drags a finger drives, the undo keys, and leaving the parent window for
// the length of a window drag.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/TextField.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXInfo.h"
#include "QXView.h"
#include "TNQXPopoverUndoKeys.h"
#include "TNWindowExchanges.h"
#include "TNWindowKeyStyles.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

constexpr auto kCommand = platform::appkit::kEventModifierFlagCommand;

// A view that takes the focus and first clicks, and keeps what reached it.
class Recorder : public QXView {
public:
    explicit Recorder(CGRect frame) : QXView(frame) { }
    // The key-down test's makeFirstResponder relies on this answer; a view that declines focus
    // would get no keys from the window, and the zero count for a consumed key would then prove
    // nothing.
    bool acceptsFirstResponder() const override { return true; }
    // Lets a click in a window that is not key reach mouseDown instead of being spent on the
    // window. The no-key test counts exactly such a click while another window is key.
    bool acceptsFirstMouse(const Event*) const override { return true; }
    void keyDown(const Event&) override { ++keyDowns; }
    void mouseDown(const Event&) override { ++mouseDowns; }
    int keyDowns = 0;
    int mouseDowns = 0;
};

// The private touch query answers as scripted meanwhile.
class ScriptedTouch {
public:
    explicit ScriptedTouch(bool touch)
    {
        // The answer is captured by value, so the hook does not depend on the constructor's
        // argument living on. The label "test" must match the one passed to restore in the
        // destructor.
        Event::lastInteractionWasDirectTouchHook().install("test", [touch](const auto&) { return touch; });
    }
    ~ScriptedTouch() { Event::lastInteractionWasDirectTouchHook().restore("test"); }
};

class PopoverEvents : public ::testing::Test {
protected:
    // The members are built before this body runs, so scratch already has a path when the defaults
    // suite is opened in it. Failures go through platform::check because gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    PopoverEvents()
    {
        // One 1440×900 screen whose visible frame ends at y = 875, which leaves 25 points for the
        // menu bar. The flipped y values (900 − y) and the kept top of 874 in the tests below are
        // reckoned from these numbers.
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        defaults = platform::defaults::UserDefaults::suite("test.popover-events", scratch.path());
        // The lambda reads the member through `this` at each call, so code asking for the standard
        // defaults gets the scratch suite. The destructor has to restore the hook before the
        // fixture goes away.
        platform::defaults::standardUserDefaultsHook().install("test", [this](const auto&) { return defaults; });
        // The undo-key handler is shared by the whole process, so it is cleared here and again in
        // the destructor; a handler left behind would hold references to another test's locals.
        TNQXPopoverUndoKeys::install(nullptr);
    }
    ~PopoverEvents() override
    {
        // Windows go out first and the queue is drained next, so that work started by ordering out
        // still finds the scripted defaults and the scene. Only then are the hook, the undo keys
        // and the scene taken down.
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        platform::defaults::standardUserDefaultsHook().restore("test");
        TNQXPopoverUndoKeys::install(nullptr);
        Screen::setScene(nullptr);
    }

    // A visible popover at (300, 300) of 200×100 whose content holds a recording view filling it.
    std::shared_ptr<TNQXMarkupPopoverWindow> popover()
    {
        auto made = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 200, 100));
        made->setFrame(CGRectMake(300, 300, 200, 100));
        // Each call replaces the member, so `recorder` stands for the view of the popover made
        // last. A test that loops over cases gets fresh counts with each popover.
        recorder = std::make_shared<Recorder>(CGRectMake(0, 0, 200, 100));
        made->contentView()->addSubview(recorder);
        made->orderFront();
        return made;
    }
    // The same string serves as the characters and as the characters without modifiers, and the
    // key code is that of Z whatever the string says. Tests that tell keys apart must therefore
    // compare characters, not key codes.
    static Event key(const Window& window, const char* characters, uint64_t flags = 0)
    {
        return Event::keyEvent(EventType::KeyDown, CGPointZero, flags, 0, window.windowNumber(), characters, characters, false,
            platform::appkit::kVK_ANSI_Z);
    }
    // The point is in window coordinates, with y up from the bottom left. A test that also needs
    // the window server's location sets cgLocation on the result, as the touch test does.
    static Event mouse(EventType type, const Window& window, CGPoint inWindow, int clicks = 1)
    {
        return Event::mouseEvent(type, inWindow, 0, 0, window.windowNumber(), clicks, 1);
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory scratch;
    std::shared_ptr<platform::defaults::UserDefaults> defaults;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(PopoverEvents, TheKeyDownHandlerSeesKeysFirstUnlessASheetIsUp)
{
    auto window = popover();
    // Without the focus on the recorder, a key the handler lets through would not be counted, and
    // the second half of the check could not succeed.
    ASSERT_TRUE(window->makeFirstResponder(recorder));
    int asked = 0;
    bool consume = true;
    // Both locals are captured by reference, so flipping `consume` below changes the answer of the
    // handler already installed, and `asked` shows whether it was consulted at all.
    window->setAppKeyDownHandler([&](const Event&, Window& in) {
        EXPECT_EQ(&in, window.get());
        ++asked;
        return consume;
    });
    window->sendEvent(key(*window, "a"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(recorder->keyDowns, 0) << "consumed: the content never hears it";
    consume = false;
    window->sendEvent(key(*window, "a"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(recorder->keyDowns, 1);

    auto sheet = Window::create(CGRectMake(0, 0, 100, 50));
    window->beginSheet(sheet);
    // The handler would consume this key if it were asked, so the unchanged count of 2 shows that
    // the sheet keeps it from being consulted.
    consume = true;
    window->sendEvent(key(*window, "a"));
    EXPECT_EQ(asked, 2) << "not asked while a sheet is attached";
    // The sheet is ended and the queue drained while the window and the captured locals are still
    // alive.
    window->endSheet(sheet);
    world.runUntilIdle();
}

TEST_F(PopoverEvents, AClickOnANoKeyViewLeavesTheKeyWindowAlone)
{
    // Another window is made key beforehand, so that a change of key window would show. The
    // popover comes up with orderFront, which does not take the key status away.
    auto other = Window::create(CGRectMake(800, 300, 200, 100));
    other->makeKeyAndOrderFront();
    auto window = popover();
    ASSERT_TRUE(recorder->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"tnClickDoesNotMakeKey", Value(true)}}))).ok());
    Application::shared().sendEvent(mouse(EventType::LeftMouseDown, *window, CGPointMake(50, 50)));
    EXPECT_EQ(recorder->mouseDowns, 1) << "the click itself goes on";
    EXPECT_TRUE(other->isKeyWindow());
    EXPECT_FALSE(window->isKeyWindow());
    // The refusal lasts for the one event: once sendEvent returns the window can become key again,
    // so a later click elsewhere or a direct call is not affected.
    EXPECT_FALSE(window->refusesKeyForClick()) << "back as it was after the event";
    EXPECT_TRUE(window->canBecomeKeyWindow());
    // The up completes the first press, so the second down below starts a press of its own.
    Application::shared().sendEvent(mouse(EventType::LeftMouseUp, *window, CGPointMake(50, 50)));

    // Any other view: the click makes the popover key as usual.
    ASSERT_TRUE(recorder->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {}))).ok());
    // The window, the view and the point are those of the first click; with just the info changed,
    // the popover becoming key is down to the missing flag.
    Application::shared().sendEvent(mouse(EventType::LeftMouseDown, *window, CGPointMake(50, 50)));
    EXPECT_TRUE(window->isKeyWindow());
}

// Five settings are run through both the static query and a real double-click. An absent setting
// counts as zooming, as do "Maximize" and "Fill", while "None" and "Minimize" leave the handler
// uncalled.
TEST_F(PopoverEvents, TheBodysDoubleClickActsOnlyWhereTheUsersDoubleClickZooms)
{
    struct Case {
        std::optional<const char*> setting;
        bool zooms;
    };
    const Case cases[] = {{std::nullopt, true}, {"Maximize", true}, {"Fill", true}, {"None", false}, {"Minimize", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(absent)"));
        // The cases share one defaults suite, so the absent case must remove what an earlier one
        // could have stored rather than just skip the write.
        if (c.setting)
            ASSERT_TRUE(defaults->setObject("AppleActionOnDoubleClick", Value(std::string(*c.setting))).ok());
        else
            ASSERT_TRUE(defaults->removeObject("AppleActionOnDoubleClick").ok());
        EXPECT_EQ(TNQXMarkupPopoverWindow::doubleClickZooms(), c.zooms);

        auto window = popover();
        int handled = 0;
        // Sampled inside the handler, because the flag is up just while the handler runs and is
        // down again when mouseDown returns. Where the handler is not called it stays false, which
        // is why it can be compared with `zooms` directly.
        bool startingWhileHandled = false;
        window->setBodyDoubleClickHandler([&](const Event&) {
            ++handled;
            startingWhileHandled = window->isStartingBodyDrag();
            return true;
        });
        window->mouseDown(mouse(EventType::LeftMouseDown, *window, CGPointMake(50, 50), 2));
        EXPECT_EQ(handled, c.zooms ? 1 : 0);
        EXPECT_EQ(startingWhileHandled, c.zooms);
        EXPECT_FALSE(window->isStartingBodyDrag());
        // The count must stay where the double-click left it: 1 for a zooming setting, 0
        // otherwise.
        window->mouseDown(mouse(EventType::LeftMouseDown, *window, CGPointMake(50, 50), 1));
        EXPECT_EQ(handled, c.zooms ? 1 : 0) << "a single click never";
    }
}

TEST_F(PopoverEvents, OnlyADirectTouchDrivesADragOfItsOwn)
{
    struct Case {
        const char* what;
        bool touch;
        bool movableByBackground;
        QXMarkupAxis axes;
        bool grabs;
    };
    // A grab needs a direct touch and also something to drag for: movable by the background, or at
    // least one resize axis. The first row has both reasons but no touch; the last has a touch but
    // neither reason.
    const Case cases[] = {
        {"a pointer, movable", false, true, QXMarkupAxis::both, false},
        {"a finger, movable by the background", true, true, QXMarkupAxis {}, true},
        {"a finger, resizable content", true, false, QXMarkupAxis::y, true},
        {"a finger, neither", true, false, QXMarkupAxis {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop body, so the scripted answer is withdrawn at the end of each case
        // before the next one installs its own under the same label.
        ScriptedTouch touch(c.touch);
        auto window = popover();
        window->setMovableByWindowBackground(c.movableByBackground);
        window->setContentResizeAxes(c.axes);
        // The window server's location: 80 points in and 30 up from the window's bottom left (y down from the top).
        auto down = mouse(EventType::LeftMouseDown, *window, CGPointMake(80, 30));
        // The window's origin is (300, 300), so the point (80, 30) in it is (380, 330) on the
        // screen with y up, or 900 − 330 = 570 counted down from the top.
        down.cgLocation = CGPointMake(380, 900 - 330);
        window->mouseDown(down);
        ASSERT_EQ(window->touchDragGrab().has_value(), c.grabs);
        if (!c.grabs)
            continue;
        EXPECT_EQ(window->touchDragGrab()->x, 80);
        EXPECT_EQ(window->touchDragGrab()->y, 30);
        // The drag goes with the finger; the toolkit's frame is the real one from the first step on.
        auto drag = mouse(EventType::LeftMouseDragged, *window, CGPointMake(0, 0));
        // The finger is now at (480, 380) with y up. Less the grab of (80, 30) that gives the
        // origin (400, 350) expected below. The event's own window point is (0, 0), so a frame
        // derived from it would come out elsewhere.
        drag.cgLocation = CGPointMake(480, 900 - 380);
        window->mouseDragged(drag);
        EXPECT_TRUE(window->touchDragStarted());
        EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRectMake(400, 350, 200, 100)));
        EXPECT_TRUE(CGRectEqualToRect(window->qxFrame(), window->frame()));
        // The up ends it.
        window->sendEvent(mouse(EventType::LeftMouseUp, *window, CGPointMake(80, 30)));
        EXPECT_FALSE(window->touchDragGrab().has_value());
        EXPECT_FALSE(window->touchDragStarted());
    }

    // Without the private query there is no direct touch.
    auto& query = Event::lastInteractionWasDirectTouchHook();
    // The window is movable by its background, so the missing query is the one reason left for
    // there to be no grab. The query is put back before the check, so that later tests find it
    // again.
    query.setMissing(true);
    auto window = popover();
    window->setMovableByWindowBackground(true);
    window->mouseDown(mouse(EventType::LeftMouseDown, *window, CGPointMake(80, 30)));
    query.setMissing(false);
    EXPECT_FALSE(window->touchDragGrab().has_value());
}

// Drives the drag in its required order: windowWillDrag first, windowDragged with false for each
// step, and with true for the last. The first step takes the popover out of its parent; the last
// puts it back if it is still attached and shown, and forgets the drag parent in each case.
TEST_F(PopoverEvents, AWindowDragTakesAnAttachedPopoverOutOfItsParentAndBackWhileStillAttached)
{
    struct Case {
        const char* what;
        bool tearsOff;
        bool hides;
        bool rejoins;
    };
    const Case cases[] = {
        {"still attached and shown", false, false, true},
        {"torn off by the drag", true, false, false},
        {"hidden meanwhile", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = Window::create(CGRectMake(200, 200, 600, 400));
        parent->orderFront();
        auto window = popover();
        window->setShown(true);
        window->setMovableByWindowBackground(true);
        // The popover must be a child before the drag starts, since the drag remembers this parent
        // to rejoin it.
        parent->addChildWindow(window, platform::appkit::WindowOrderingMode::Above);

        window->windowWillDrag(*window);
        EXPECT_TRUE(window->isInWindowDrag());
        window->windowDragged(*window, false);
        EXPECT_EQ(window->parentWindow(), nullptr) << "out of the parent for the drag";
        EXPECT_EQ(window->dragParent(), parent);
        EXPECT_EQ(TNQXMarkupPopoverWindow::popoverDraggedOff(*parent), window);
        window->makeKeyWindow();
        EXPECT_TRUE(appearsKey(*parent)) << "the parent keeps its key look while its popover is out and key";
        window->windowDragged(*window, false);
        EXPECT_EQ(window->dragParent(), parent) << "later steps change nothing";

        // Pinning is what tears the popover off here. The parent stops reporting it as dragged off
        // at once, before the drag's last step.
        if (c.tearsOff)
            window->setState(QXPopover::kStatePinned);
        if (c.hides) {
            // Without the animation the popover is already hidden when the last step decides
            // whether to rejoin.
            window->setAnimatesHide(false);
            window->setShown(false);
        }
        if (c.tearsOff) {
            EXPECT_EQ(TNQXMarkupPopoverWindow::popoverDraggedOff(*parent), nullptr);
        }
        window->windowDragged(*window, true);
        EXPECT_FALSE(window->isInWindowDrag());
        EXPECT_EQ(window->dragParent(), nullptr);
        // One comparison covers both outcomes: the parent is back where `rejoins` is true and is
        // not where it is false.
        EXPECT_EQ(window->parentWindow() == parent, c.rejoins);
        EXPECT_EQ(TNQXMarkupPopoverWindow::popoverDraggedOff(*parent), nullptr);
    }

    // A popover that may not move by its background (nor resize) stays with its parent.
    auto parent = Window::create(CGRectMake(200, 200, 600, 400));
    auto window = popover();
    parent->addChildWindow(window, platform::appkit::WindowOrderingMode::Above);
    window->windowWillDrag(*window);
    window->windowDragged(*window, false);
    EXPECT_EQ(window->parentWindow(), parent);
    window->windowDragged(*window, true);
}

// The pull below the menu bar waits for the drag's end: the window's own tracking says the user moved it.
TEST_F(PopoverEvents, APinnedPopoverDraggedUnderTheMenuBarIsPulledBelowItOnTheMouseUp)
{
    // The exchanges are put in for this test alone and taken out at its end, so the other tests
    // run without them.
    TNWindowExchanges::vlDoSwizzle();
    struct Row {
        const char* name;
        bool pinned;
        CGFloat keptTop;
    };
    const Row rows[] = {
        {"pinned: pulled below the menu bar", true, 874},
        {"attached: left where it is", false, 890},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto window = popover();
        if (row.pinned)
            window->setState(QXPopover::kStatePinned);
        window->sendEvent(mouse(EventType::LeftMouseDown, *window, CGPointMake(100, 50)));
        // The qualified call goes past the popover's own setFrame, as a move by the user would.
        // The top lands at 890, which is 15 points above the visible frame's end at 875.
        window->Window::setFrame(CGRectMake(400, 890 - 100, 200, 100));
        window->sendEvent(mouse(EventType::LeftMouseDragged, *window, CGPointMake(100, 50)));
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(window->frame()), 890) << "nothing moves while the drag goes on";
        window->sendEvent(mouse(EventType::LeftMouseUp, *window, CGPointMake(100, 50)));
        // The pinned popover ends with its top at 874, one point below the visible frame's end.
        // The move came between a down and an up sent to the window, which is how it is known as
        // the user's.
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(window->frame()), row.keptTop);
        window->orderOut();
    }
    TNWindowExchanges::restoreForTesting();
}

TEST_F(PopoverEvents, KeyEquivalentsGoToTheMainModelsUndoKeysFirst)
{
    auto window = popover();
    // Before the main model installs its undo keys nothing is offered: the window's own handling goes on.
    window->sendEvent(key(*window, "z", kCommand));
    // Keeps the order of the offers as well as their number. The handler takes "z" and declines
    // "x", and both have to appear.
    std::vector<std::string> offered;
    TNQXPopoverUndoKeys::install([&](const Event& event, Window& in) {
        EXPECT_EQ(&in, window.get());
        offered.push_back(event.charactersIgnoringModifiers);
        return event.charactersIgnoringModifiers == "z";
    });
    window->sendEvent(key(*window, "z", kCommand));
    window->sendEvent(key(*window, "x", kCommand));
    EXPECT_EQ(offered, (std::vector<std::string>{"z", "x"})) << "every key equivalent, taken or not";
}

TEST_F(PopoverEvents, EscapeCancelsTheWindowsScrollWheelHookFirst)
{
    auto window = popover();
    int cancelled = 0;
    cancelScrollWheelerHookSlot().install("test", [&](const auto&, Window& in) {
        EXPECT_EQ(&in, window.get());
        ++cancelled;
    });
    window->cancelOperation(nullptr);
    // The hook holds references to this test's locals, so it is withdrawn before they go out of
    // scope.
    cancelScrollWheelerHookSlot().restore("test");
    EXPECT_EQ(cancelled, 1);
}

} // namespace

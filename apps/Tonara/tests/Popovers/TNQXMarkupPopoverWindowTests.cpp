// TNQXMarkupPopoverWindowTests: the scale-out of a hide (its length, pivot and end), a show cancelling it, ordering
// out and closing meanwhile, hides without animation, sheets while the popover leaves, the warp back into a target,
// and where on a target a closing popover aims.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include "platform/AppKit/MainThreadChecker.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/System/WindowServerScene.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXView.h"
#include "WindowWarpServer.h"

using namespace std::chrono_literals;
using platform::appkit::Screen;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {

class PopoverWindow : public ::testing::Test {
protected:
    // The scale-out's length depends on the held modifiers and the warp on its library and server,
    // so each test starts with no keys held, the library present and an empty record of server
    // calls.
    PopoverWindow()
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
        window_warp_server::reset();
        // A null object means that notices from any popover are counted, so a test that wants
        // exact numbers has to work with a single one.
        shownChanges = NotificationCenter::defaultCenter().addObserver(TNQXMarkupPopoverShownDidChangeNotification, nullptr,
            nullptr, [this](const platform::observation::Notification&) { ++shownNotices; });
    }
    ~PopoverWindow() override
    {
        // The observer captures this fixture. It is removed before the windows are ordered out, so
        // nothing done while tidying up is counted or reaches a dying object.
        NotificationCenter::defaultCenter().removeObserver(shownChanges);
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
        window_warp_server::reset();
        Screen::setScene(nullptr);
    }

    // A popover of 200×100 attached below a 20×20 target at (400, 600), shown.
    std::shared_ptr<TNQXMarkupPopoverWindow> shownPopover()
    {
        auto popover = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 200, 100));
        // Target and orientation are set before the show, since together they decide where the
        // popover is placed. Later the scale-out takes its pivot from the same two values.
        popover->setTargetScreenRect(CGRectMake(400, 600, 20, 20));
        popover->setOrientation(QXPopover::kOrientationBelow);
        if (!popover->contentView()->layer())
            popover->contentView()->adoptBackingLayer();
        popover->setShown(true);
        platform::check(popover->isVisible(), "the popover shows");
        return popover;
    }
    static std::shared_ptr<const platform::quartz::BasicAnimation> animation(const TNQXMarkupPopoverWindow& popover, const char* key)
    {
        // The result is null both when no animation has this key and when the one found is not a
        // basic animation. Tests use it to check for absence as well as to read a duration.
        return std::dynamic_pointer_cast<const platform::quartz::BasicAnimation>(popover.contentView()->layer()->animationForKey(key));
    }

    platform::testing::World world;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> shownChanges;
    int shownNotices = 0;
};

TEST_F(PopoverWindow, AHideScalesOutThenOrdersOut)
{
    auto popover = shownPopover();
    EXPECT_EQ(shownNotices, 1);
    // The shadow is turned on explicitly, so that its loss during the shrink and its return at the
    // next show can both be seen.
    popover->setHasShadow(true);
    popover->setShown(false);
    EXPECT_EQ(shownNotices, 2) << "each change of the shown state is posted";
    EXPECT_TRUE(popover->isScalingOut());
    EXPECT_TRUE(popover->isVisible()) << "on screen while it shrinks";
    EXPECT_FALSE(popover->hasShadow());
    EXPECT_TRUE(popover->ignoresMouseEvents());
    auto scale = animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey);
    auto fade = animation(*popover, TNQXMarkupPopoverWindow::kFadeOutKey);
    ASSERT_NE(scale, nullptr);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(scale->duration(), 0.2);
    // The fade lasts three quarters of the scale, 0.75 × 0.2 = 0.15 s, so the content is already
    // transparent during the last part of the shrink.
    EXPECT_DOUBLE_EQ(fade->duration(), 0.15) << "the fade is done before the scale";
    EXPECT_FALSE(scale->isRemovedOnCompletion());

    world.advance(200ms);
    EXPECT_FALSE(popover->isScalingOut());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(popover->ignoresMouseEvents());
    // The animations are not removed on completion, so the layer keeps its shrunken, faded look
    // after the order-out. Mouse events come back at once, but the layer and the shadow wait for
    // the next show, which has to clear them or the popover would appear invisible.
    EXPECT_TRUE(popover->scaledOutLayerNeedsReset()) << "the finished animations stay until the next show";
    EXPECT_NE(animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey), nullptr);

    popover->setShown(true);
    EXPECT_EQ(animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey), nullptr);
    EXPECT_EQ(animation(*popover, TNQXMarkupPopoverWindow::kFadeOutKey), nullptr);
    EXPECT_TRUE(popover->hasShadow());
    EXPECT_EQ(shownNotices, 3);
}

TEST_F(PopoverWindow, ShiftAloneSlowsTheScaleOut)
{
    using M = ModifierFlagMonitor;
    // Shift makes the scale-out four times as long, 0.8 s, with a fade of 0.6 s, but only without
    // Control, Option or Command. A low device bit next to Shift does not count as another
    // modifier, so the flags are not compared as a whole.
    struct Case {
        const char* name;
        uint64_t flags;
        double duration;
    };
    const Case cases[] = {
        {"nothing held", 0, 0.2},
        {"Shift alone", M::kShiftKeyMask, 0.8},
        {"Shift with a device bit", M::kShiftKeyMask | 0x2, 0.8},
        {"Shift and Control", M::kShiftKeyMask | M::kControlKeyMask, 0.2},
        {"Shift and Option", M::kShiftKeyMask | M::kOptionKeyMask, 0.2},
        {"Shift and Command", M::kShiftKeyMask | M::kCommandKeyMask, 0.2},
        {"Option alone", M::kOptionKeyMask, 0.2},
    };
    for (const Case& c : cases) {
        // The flags are in place before the hide, which is when the length is chosen. Each case
        // has its own popover, so no animation is left over from the case before.
        ModifierFlagMonitor::shared().modifiersPressed.set(c.flags);
        auto popover = shownPopover();
        popover->setShown(false);
        auto scale = animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey);
        ASSERT_NE(scale, nullptr) << c.name;
        EXPECT_DOUBLE_EQ(scale->duration(), c.duration) << c.name;
        EXPECT_DOUBLE_EQ(animation(*popover, TNQXMarkupPopoverWindow::kFadeOutKey)->duration(), 0.75 * c.duration) << c.name;
        // A second outlasts even the slow run of 0.8 s, so each case ends before the next begins.
        world.advance(1s);
        EXPECT_FALSE(popover->isVisible()) << c.name;
    }
}

TEST_F(PopoverWindow, TheScaleOutShrinksTowardTheTargetsFacingEdge)
{
    auto popover = shownPopover();
    const auto& layer = popover->contentView()->layer();
    const CGRect frame = popover->frame();
    // The target covers x from 400 to 420 and y from 600 to 620, with y growing upward. A popover
    // below it therefore faces the edge at y = 600, and one to the right faces x = 420. With no
    // orientation it behaves as if below.
    struct Case {
        const char* name;
        int orientation;
        CGPoint screenPoint;   // the middle of the facing edge of the target (400, 600, 20, 20)
    };
    const Case cases[] = {
        {"below", QXPopover::kOrientationBelow, CGPointMake(410, 600)},
        {"none", QXPopover::kOrientationNone, CGPointMake(410, 600)},
        {"right", QXPopover::kOrientationRight, CGPointMake(420, 610)},
        {"above", QXPopover::kOrientationAbove, CGPointMake(410, 620)},
        {"left", QXPopover::kOrientationLeft, CGPointMake(400, 610)},
    };
    const CGRect bounds = layer->bounds();
    for (const Case& c : cases) {
        popover->setOrientation(c.orientation);
        // The point is carried from screen to window, to content view and to layer, the space in
        // which the pivot is given. Skipping a step would go unnoticed only where two spaces
        // happen to agree.
        const CGPoint inContent = popover->contentView()->convertPointFromView(popover->convertPointFromScreen(c.screenPoint), nullptr);
        const CGPoint expected = popover->contentView()->convertPointToLayer(inContent);
        const CGPoint pivot = popover->scaleOutPivot();
        // The target lies outside the popover, so the converted point can fall outside the layer.
        // The pivot is held to the layer's bounds.
        EXPECT_NEAR(pivot.x, std::clamp(expected.x, CGRectGetMinX(bounds), CGRectGetMaxX(bounds)), 1e-9) << c.name;
        EXPECT_NEAR(pivot.y, std::clamp(expected.y, CGRectGetMinY(bounds), CGRectGetMaxY(bounds)), 1e-9) << c.name;
        // The transform keeps the pivot where it is: anchor + M (pivot − anchor) = pivot.
        const CATransform3D t = popover->scaleOutTransform(0.01);
        // A layer's transform works about its anchor point, so a plain scale would shrink toward
        // the anchor. The translation makes up the difference: with an anchor at 100, a pivot at
        // 110 and a scale of 0.01, m41 has to be 9.9, since 100 + 0.01 × 10 + 9.9 = 110.
        const CGPoint anchor = CGPointMake(bounds.size.width * layer->anchorPoint().x, bounds.size.height * layer->anchorPoint().y);
        EXPECT_NEAR(anchor.x + t.m11 * (pivot.x - anchor.x) + t.m41, pivot.x, 1e-9) << c.name;
        EXPECT_NEAR(anchor.y + t.m22 * (pivot.y - anchor.y) + t.m42, pivot.y, 1e-9) << c.name;
    }
    (void)frame;
    popover->setOrientation(QXPopover::kOrientationBelow);
    // The point (50, 50) in the window is handed over in screen coordinates and comes back in
    // layer coordinates. Only x is compared, because the vertical direction may differ between
    // window and layer.
    popover->setScaleOutScreenPivot(popover->convertPointToScreen(CGPointMake(50, 50)));
    const CGPoint given = popover->scaleOutPivot();
    EXPECT_NEAR(given.x, 50, 1e-9) << "a pivot given on screen wins";
    // The given pivot is cleared first, so the centre found next comes from the torn-off state
    // alone.
    popover->setScaleOutScreenPivot(std::nullopt);
    popover->setState(QXPopover::kStateTornOff);
    const CGPoint centre = popover->scaleOutPivot();
    EXPECT_NEAR(centre.x, CGRectGetMidX(bounds), 1e-9) << "torn off: the centre";
    EXPECT_NEAR(centre.y, CGRectGetMidY(bounds), 1e-9);
}

TEST_F(PopoverWindow, AShowDuringTheScaleOutCancelsIt)
{
    auto popover = shownPopover();
    popover->setHasShadow(true);
    popover->setShown(false);
    ASSERT_TRUE(popover->isScalingOut());
    // This is halfway through the 200 ms, with both animations still on the layer and their
    // completion yet to come.
    world.advance(100ms);
    popover->setShown(true);
    EXPECT_FALSE(popover->isScalingOut());
    EXPECT_TRUE(popover->hasShadow());
    EXPECT_FALSE(popover->ignoresMouseEvents());
    EXPECT_EQ(animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey), nullptr);
    EXPECT_EQ(animation(*popover, TNQXMarkupPopoverWindow::kFadeOutKey), nullptr);
    // The cancelled run would have ended 100 ms from here. Going well past that moment shows that
    // its completion does not order out the popover that was shown again.
    world.advance(1s);
    EXPECT_TRUE(popover->isVisible()) << "the cancelled run's late completion does nothing";
    EXPECT_FALSE(popover->scaledOutLayerNeedsReset());
}

TEST_F(PopoverWindow, OrderingOutAndClosingDuringTheScaleOut)
{
    auto popover = shownPopover();
    int closes = 0;
    // The observer is limited to this popover, so the closing of another window would not disturb
    // the count.
    auto closed = NotificationCenter::defaultCenter().addObserver(platform::appkit::kWindowWillCloseNotification, popover.get(),
        nullptr, [&](const platform::observation::Notification&) { ++closes; });
    popover->setShown(false);
    popover->orderOut();
    EXPECT_TRUE(popover->isVisible()) << "an order-out during the scale-out waits for it";
    // Both requests are only noted while the shrink runs. At the end they come to a single
    // order-out and a single close notice, not one for each request.
    popover->close();
    EXPECT_EQ(closes, 0) << "and so does a close";
    world.advance(200ms);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closes, 1) << "carried out at the end";
    NotificationCenter::defaultCenter().removeObserver(closed);
}

TEST_F(PopoverWindow, WithoutAnimationAHideOrdersOutAtOnce)
{
    struct Case {
        const char* name;
        // Each step runs after the popover is shown, because it is the state at the moment of the
        // hide that decides whether the hide animates.
        std::function<void(TNQXMarkupPopoverWindow&)> arrange;
    };
    const Case cases[] = {
        {"Reduce Motion", [](TNQXMarkupPopoverWindow&) { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); }},
        {"VoiceOver", [](TNQXMarkupPopoverWindow&) { MWSetVoiceOverActive(true); }},
        {"animatesHide off", [](TNQXMarkupPopoverWindow& popover) { popover.setAnimatesHide(false); }},
    };
    for (const Case& c : cases) {
        auto popover = shownPopover();
        c.arrange(*popover);
        popover->setShown(false);
        EXPECT_FALSE(popover->isVisible()) << c.name;
        EXPECT_FALSE(popover->isScalingOut()) << c.name;
        EXPECT_EQ(animation(*popover, TNQXMarkupPopoverWindow::kScaleOutKey), nullptr) << c.name;
        // These switches belong to the process and would decide the next case too. The third case
        // changes only its own popover and needs no undoing.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
    }
}

TEST_F(PopoverWindow, SheetsAreInvisibleWhileThePopoverLeavesAndComeBackAfter)
{
    auto popover = shownPopover();
    auto sheet = Window::create<Window>(CGRectMake(0, 0, 120, 60));
    // An alpha other than 1 tells putting back the sheet's own value apart from simply making it
    // opaque.
    sheet->setAlphaValue(0.8);
    popover->beginSheet(sheet);
    world.runUntilIdle();
    ASSERT_EQ(popover->attachedSheet(), sheet);
    popover->setShown(false);
    EXPECT_DOUBLE_EQ(sheet->alphaValue(), 0) << "invisible during the scale-out";
    world.advance(200ms);
    ASSERT_FALSE(popover->isVisible());
    EXPECT_DOUBLE_EQ(sheet->alphaValue(), 0);
    // After the order-out at 200 ms, the sheet is still invisible at 299 ms and is back at 301 ms,
    // which brackets the delay of 0.1 s.
    world.advance(99ms);
    EXPECT_DOUBLE_EQ(sheet->alphaValue(), 0);
    world.advance(2ms);
    EXPECT_DOUBLE_EQ(sheet->alphaValue(), 0.8) << "back 0.1 s after the order-out";
    EXPECT_TRUE(popover->sheetsHiddenForHide().empty());

    // Also when the popover is gone by then.
    auto leaving = shownPopover();
    auto other = Window::create<Window>(CGRectMake(0, 0, 120, 60));
    leaving->beginSheet(other);
    world.runUntilIdle();
    leaving->setShown(false);
    world.advance(200ms);
    ASSERT_FALSE(leaving->isVisible());
    // Ending the sheet and dropping the last reference has to destroy the popover. The pending
    // return of the alpha must not keep it alive, and must still reach the sheet with the popover
    // gone.
    std::weak_ptr<TNQXMarkupPopoverWindow> weak = leaving;
    leaving->endSheet(other);
    world.runUntilIdle();
    leaving.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_DOUBLE_EQ(other->alphaValue(), 0);
    world.advance(150ms);
    EXPECT_DOUBLE_EQ(other->alphaValue(), 1);
}

TEST_F(PopoverWindow, AWarpBackIntoTheTargetHoldsOrderOutAndClose)
{
    auto popover = shownPopover();
    popover->setState(QXPopover::kStatePinned);
    int closes = 0;
    auto closed = NotificationCenter::defaultCenter().addObserver(platform::appkit::kWindowWillCloseNotification, popover.get(),
        nullptr, [&](const platform::observation::Notification&) { ++closes; });
    // The warp is started directly with a point and a length of 0.65 s, without going through
    // closeToTarget, so only the handling of order-out and close is under test.
    ASSERT_TRUE(popover->startWarpGenie(CGPointMake(100, 800), 0.65));
    EXPECT_TRUE(popover->warpIsRunning());
    popover->orderOut();
    EXPECT_TRUE(popover->isVisible()) << "the warp owns the order-out";
    popover->close();
    EXPECT_EQ(closes, 0);
    // At 700 ms the warp of 650 ms is over and the close held back by it has been carried out.
    world.advance(700ms);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closes, 1) << "the close asked for during the warp";
    ASSERT_NE(popover->warpGenie(), nullptr) << "the warp stays on the window a moment";
    world.advance(100ms);
    EXPECT_EQ(popover->warpGenie(), nullptr);
    // The warp is undone on the window server too, and this has to be its last call; a later one
    // could leave the window distorted at its next show.
    EXPECT_TRUE(window_warp_server::calls().back().removesWarp());
    EXPECT_DOUBLE_EQ(popover->alphaValue(), 1) << "its alpha back for the next show";
    NotificationCenter::defaultCenter().removeObserver(closed);

    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);
    auto other = shownPopover();
    // A refused start returns false and lets the caller choose another way to leave. Here the
    // reason is the accessibility switch, below it is the library.
    EXPECT_FALSE(other->startWarpGenie(CGPointMake(100, 800), 0.65)) << "Reduce Motion: no warp";
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
    TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Missing);
    EXPECT_FALSE(other->startWarpGenie(CGPointMake(100, 800), 0.65)) << "no warp calls: no warp";
    TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::Present);
}

TEST_F(PopoverWindow, AHiddenPopoverShowsBeforeItsSheetBegins)
{
    // Sheets are noticed only once this has been called, so it comes before the first beginSheet.
    TNQXMarkupPopoverWindow::observeSheetsBeginning();
    auto popover = shownPopover();
    // Without the animation the popover is fully off screen when the sheet begins, and not merely
    // on its way out.
    popover->setAnimatesHide(false);
    popover->setShown(false);
    ASSERT_FALSE(popover->isShown());
    auto sheet = Window::create<Window>(CGRectMake(0, 0, 120, 60));
    popover->beginSheet(sheet);
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(popover->isVisible());
    // A sheet of that sheet shows the popover at the top of the chain.
    popover->setShown(false);
    auto inner = Window::create<Window>(CGRectMake(0, 0, 80, 40));
    // The sheet's parent is itself a sheet and not a popover. The search goes up through the
    // parents until it reaches the popover.
    sheet->beginSheet(inner);
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(platform::appkit::mainThreadViolations().empty());
    auto plain = Window::create<Window>(CGRectMake(0, 0, 80, 40));
    plain->beginSheet(Window::create<Window>(CGRectMake(0, 0, 20, 20)));   // no popover: nothing to show
}

TEST(PopoverGenieTarget, AClosingPopoverAimsAtTheFacingEdgeAwayFromTheCorners)
{
    struct Clamp {
        double value, low, high, expected;
    };
    // An edge of 100 keeps 20 points free at each end and an edge of 40 keeps 12. An edge of 20
    // has no room for both margins, so the answer is its middle, 10, even for a value beyond the
    // end such as 30.
    for (const Clamp c : {Clamp{0, 0, 100, 20}, {100, 0, 100, 80}, {50, 0, 100, 50}, {0, 0, 40, 12}, {40, 0, 40, 28},
             {0, 0, 20, 10}, {30, 0, 20, 10}}) {
        EXPECT_DOUBLE_EQ(TNQXMarkupPopoverWindow::clampIntoEdge(c.value, c.low, c.high), c.expected)
            << c.value << " in " << c.low << "…" << c.high;
    }
    const CGRect target = CGRectMake(100, 100, 100, 40);
    struct Aim {
        const char* name;
        CGRect frame;
        CGPoint expected;
    };
    // The target covers x from 100 to 200 and y from 100 to 140. The other coordinate is the
    // middle of the frame, clamped into the edge: the frame to the right has its middle at y =
    // 250, which becomes 140 − 12 = 128, while the one above has x = 170, already between 120 and
    // 180, and keeps it.
    const Aim aims[] = {
        {"overlapping: the middle", CGRectMake(150, 110, 300, 200), CGPointMake(150, 120)},
        {"to the right: the right edge", CGRectMake(400, 100, 200, 300), CGPointMake(200, 128)},
        {"to the left: the left edge", CGRectMake(-300, 0, 200, 200), CGPointMake(100, 112)},
        {"above: the top edge", CGRectMake(120, 400, 100, 100), CGPointMake(170, 140)},
        {"below: the bottom edge", CGRectMake(0, -300, 100, 100), CGPointMake(120, 100)},
    };
    for (const Aim& a : aims) {
        const CGPoint point = TNQXMarkupPopoverWindow::genieTargetPoint(target, a.frame);
        EXPECT_DOUBLE_EQ(point.x, a.expected.x) << a.name;
        EXPECT_DOUBLE_EQ(point.y, a.expected.y) << a.name;
    }
}

// A pinned editor at (500, 300) of 200×100 that came from a 40×20 row at (100, 700) of a visible window.
class CloseToTarget : public PopoverWindow {
protected:
    // The base fixture has already run, so the warp library is present. The popover is first shown
    // at the base's target and then given the row's rectangle and a frame of its own, and pinned
    // last, as closing to a target asks for a pinned popover.
    CloseToTarget()
    {
        TNWindowWarpGenie::setEnabled(true);
        // A borderless window has no title bar, so its content starts at the window's corner and
        // the row's screen position is a plain sum: 50 + 50 = 100 and 650 + 50 = 700.
        owner = Window::create<Window>(CGRectMake(50, 650, 300, 150), platform::appkit::kWindowStyleMaskBorderless);
        row = platform::appkit::View::create(CGRectMake(50, 50, 40, 20));   // (100, 700) on screen
        row->adoptBackingLayer();
        owner->contentView()->addSubview(row);
        owner->orderFront();
        popover = shownPopover();
        popover->setTargetScreenRect(CGRectMake(100, 700, 40, 20));
        popover->setStyleParent(owner);
        popover->setFrame(CGRectMake(500, 300, 200, 100));
        popover->setState(QXPopover::kStatePinned);
    }
    // This body runs first, then the members here are released, and only then does the base
    // fixture order out what is left. The status button lookup can hold a test's view and is
    // emptied here.
    ~CloseToTarget() override
    {
        TNWindowWarpGenie::setEnabled(false);
        TNQXMarkupPopoverWindow::setStatusButtonTarget({});
        platform::appkit::Pointer::setModifierFlags(0);
    }
    // The receiving animation is looked for on the row's layer, which is why the fixture gives the
    // row one.
    bool rowReceived() const { return row->layer()->animationForKey(TNWindowWarpGenie::kReceiveAnimationKey) != nullptr; }

    std::shared_ptr<Window> owner;
    std::shared_ptr<platform::appkit::View> row;
    std::shared_ptr<TNQXMarkupPopoverWindow> popover;
};

TEST_F(CloseToTarget, APinnedPopoverWarpsIntoItsRow)
{
    const auto aim = popover->genieTarget();
    EXPECT_EQ(aim.view, row) << "the row's view in the window the popover follows";
    // The popover lies both to the right of the row and below it, with gaps of 360 and 300 points.
    // The aim is on the right edge, 100 + 40 = 140.
    EXPECT_DOUBLE_EQ(aim.point.x, 140) << "the row's edge facing the popover";
    ASSERT_TRUE(popover->closeToTarget());
    EXPECT_FALSE(popover->isShown());
    // The close leaves the popover hidden and torn off, so the second call below no longer finds a
    // shown, pinned popover and returns false.
    EXPECT_EQ(popover->state(), QXPopover::kStateTornOff);
    EXPECT_TRUE(popover->warpIsRunning());
    EXPECT_FALSE(popover->isScalingOut()) << "the warp replaces the scale-out";
    EXPECT_TRUE(rowReceived());
    EXPECT_DOUBLE_EQ(popover->warpGenie()->duration(), 0.65);
    EXPECT_FALSE(popover->closeToTarget()) << "once is enough";
    world.advance(700ms);
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(CloseToTarget, ShiftMakesTheWarpSlow)
{
    // The warp takes its Shift from the pointer's modifier flags, whereas the scale-out takes it
    // from ModifierFlagMonitor. Setting one does not set the other.
    platform::appkit::Pointer::setModifierFlags(platform::appkit::kEventModifierFlagShift);
    ASSERT_TRUE(popover->closeToTarget());
    ASSERT_NE(popover->warpGenie(), nullptr);
    EXPECT_DOUBLE_EQ(popover->warpGenie()->duration(), 4.0);
}

TEST_F(CloseToTarget, ItShrinksWhenTheWarpIsOffOrTheTargetIsInsideIt)
{
    TNWindowWarpGenie::setEnabled(false);
    ASSERT_TRUE(popover->closeToTarget());
    EXPECT_TRUE(popover->isScalingOut()) << "the warp switched off: the shrink";
    EXPECT_EQ(popover->warpGenie(), nullptr);
    EXPECT_FALSE(rowReceived()) << "only the warp's receive plays for a target outside";
    // The first shrink has to end before the same popover is shown again for the second half.
    world.advance(1s);

    TNWindowWarpGenie::setEnabled(true);
    popover->setShown(true);
    // The close before this left it torn off, so it is pinned again; otherwise closeToTarget would
    // refuse.
    popover->setState(QXPopover::kStatePinned);
    // This frame covers x from 60 to 260 and y from 660 to 760 and so contains the whole row. A
    // warp into a point inside the popover is not used; it shrinks toward the row even with the
    // warp switched on.
    popover->setFrame(CGRectMake(60, 660, 200, 100));   // over the row
    ASSERT_TRUE(popover->closeToTarget());
    EXPECT_TRUE(popover->isScalingOut());
    EXPECT_EQ(popover->warpGenie(), nullptr);
    EXPECT_TRUE(rowReceived()) << "the row presses as the popover shrinks into it";
    EXPECT_FALSE(popover->scaleOutScreenPivot()) << "the pivot is only for this hide";
}

TEST_F(CloseToTarget, WithoutTheWarpTheOutsideGenieClosesIt)
{
    TNWindowWarpGenie::setWarpLibraryForTesting(TNWindowWarpGenie::WarpLibrary::SymbolMissing);
    ASSERT_TRUE(popover->closeToTarget());
    // No time passes between the close and this check, so the popover's own window is gone within
    // the call.
    EXPECT_FALSE(popover->isVisible()) << "the outside genie ordered it out";
    EXPECT_FALSE(popover->isScalingOut());
    EXPECT_TRUE(rowReceived());
}

TEST_F(CloseToTarget, TheKeyGoesToThePopoverHoldingTheTarget)
{
    auto holder = shownPopover();
    // The holder takes the place of the owner window, so its view at (50, 50) also lands on (100,
    // 700) and matches the target rectangle.
    holder->setFrame(CGRectMake(50, 650, 300, 150));
    auto inHolder = platform::appkit::View::create(CGRectMake(50, 50, 40, 20));
    holder->contentView()->addSubview(inHolder);
    popover->setStyleParent(holder);
    popover->makeKeyWindow();
    ASSERT_TRUE(popover->isKeyWindow());
    ASSERT_EQ(popover->genieTarget().view, inHolder);
    ASSERT_TRUE(popover->closeToTarget());
    EXPECT_TRUE(holder->isKeyWindow());
    EXPECT_TRUE(popover->holdsKeyLookForGenie()) << "the leaving popover keeps its look while it warps";
    // At 300 ms the warp of 650 ms is still running and the key has already moved to the holder,
    // so the look can only come from the hold. At 800 ms the warp is over and the hold has been
    // released.
    world.advance(300ms);
    const auto styles = popover->windowStyles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "keyWindow"), styles.end()) << "its key look, though no longer key";
    world.advance(500ms);
    EXPECT_FALSE(popover->holdsKeyLookForGenie());
}

TEST_F(CloseToTarget, WhereAPopoverWithoutAParentGoes)
{
    // Without a style parent the window is found by its place on screen, and the aim is the bottom
    // edge's middle, 100 + 40 / 2 = 120, and not the edge facing the popover.
    popover->setStyleParent(nullptr);
    auto aim = popover->genieTarget();
    EXPECT_EQ(aim.view, row) << "the row of the window under the target";
    EXPECT_DOUBLE_EQ(aim.point.x, 120);
    EXPECT_DOUBLE_EQ(aim.point.y, 700) << "the middle of its bottom edge";

    owner->orderOut();
    aim = popover->genieTarget();
    EXPECT_EQ(aim.view, nullptr) << "no window there, no status item";
    // Losing the view does not lose the point: the target rectangle still gives it.
    EXPECT_DOUBLE_EQ(aim.point.x, 120);

    // An empty rectangle counts as having no target, so the fallback is the middle of the frame,
    // 500 + 200 / 2 = 600 and 300 + 100 / 2 = 350.
    popover->setTargetScreenRect(CGRectZero);
    aim = popover->genieTarget();
    EXPECT_DOUBLE_EQ(aim.point.x, 600) << "no target and no status item: the frame's centre";
    EXPECT_DOUBLE_EQ(aim.point.y, 350);
    auto button = platform::appkit::View::create(CGRectMake(0, 0, 22, 22));
    TNQXMarkupPopoverWindow::setStatusButtonTarget([button] {
        return std::optional(std::pair(CGRectMake(1300, 876, 22, 24), std::shared_ptr<platform::appkit::View>(button)));
    });
    aim = popover->genieTarget();
    EXPECT_EQ(aim.view, button);
    // With no target rectangle the status button comes before the frame's middle: 1300 + 22 / 2 =
    // 1311, at its lower edge.
    EXPECT_DOUBLE_EQ(aim.point.x, 1311) << "the status button's bottom middle";
    EXPECT_DOUBLE_EQ(aim.point.y, 876);
}

TEST_F(CloseToTarget, TheTargetViewIsFoundLevelByLevel)
{
    auto hidden = platform::appkit::View::create(CGRectMake(200, 50, 40, 20));
    hidden->setHidden(true);
    // It fills its hidden parent exactly, so both have the rectangle (250, 700, 40, 20) on screen
    // and only the hidden state decides which of them is returned.
    auto inside = platform::appkit::View::create(CGRectMake(0, 0, 40, 20));
    hidden->addSubview(inside);
    owner->contentView()->addSubview(hidden);
    EXPECT_EQ(TNQXMarkupPopoverWindow::findTargetView(*owner, CGRectMake(250, 700, 40, 20)), inside)
        << "a hidden view is no match, its subviews may be";
    // Half a point off in each direction is still a match, while 1.5 points in one direction is
    // not. The tolerance absorbs rounding between coordinate spaces.
    EXPECT_EQ(TNQXMarkupPopoverWindow::findTargetView(*owner, CGRectMake(100.5, 699.5, 40, 20)), row) << "within a point";
    EXPECT_EQ(TNQXMarkupPopoverWindow::findTargetView(*owner, CGRectMake(101.5, 700, 40, 20)), nullptr);
    // A strip cannot match by size, so its centre, (120, 720.5), is tested against the row grown
    // to y = 721. The strip at 722 falls outside.
    EXPECT_EQ(TNQXMarkupPopoverWindow::findTargetView(*owner, CGRectMake(100, 720.5, 40, 0)), row)
        << "a strip of no height: its centre within the view grown a point";
    EXPECT_EQ(TNQXMarkupPopoverWindow::findTargetView(*owner, CGRectMake(100, 722, 40, 0)), nullptr);
}

TEST_F(CloseToTarget, OnlyAShownPinnedPopoverClosesToItsTarget)
{
    popover->setState(QXPopover::kStateAttached);
    // A refusal has to leave the popover untouched, still shown, so that the caller can close it
    // in another way.
    EXPECT_FALSE(popover->closeToTarget());
    EXPECT_TRUE(popover->isShown());
}

} // namespace

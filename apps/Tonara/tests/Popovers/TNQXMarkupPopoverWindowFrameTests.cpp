// TNQXMarkupPopoverWindowFrameTests: body glides, the body held under a press, screens and the menu bar, markup frames
// coalesced while the window moves, imposed sizes, and following the content with its settle and its layout roots.
#include "TNQXMarkupPopoverWindow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/WindowServerScene.h"

#include "MarkupFlexHostView.h"
#include "ModifierFlagMonitor.h"
#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXMotion.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"

using namespace std::chrono_literals;
using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Pointer;
using platform::appkit::Screen;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The content's own size, as its layout would report it.
class FittingContent : public QXView {
public:
    explicit FittingContent(CGRect frame = CGRectZero) : QXView(frame) { }
    // Reads `wanted` afresh at each call. Assigning to `wanted` announces nothing, so a test sets
    // it first and then starts the change of size itself.
    CGSize intrinsicContentSize() const override { return wanted; }
    CGSize wanted {200, 100};
};

// With these margins a 200 × 100 body makes a 220 × 120 window. Many expected numbers below are
// window frames and others are body rectangles, so each has to be read with this 10-point
// difference in mind.
constexpr QXEdgeInsets kMargins {10, 10, 10, 10};
// A 20-point target at (400, 600): a 200 × 100 body hangs below it with its top-left at (310, 590).
constexpr CGRect kTarget {{400, 600}, {20, 20}};

bool whole(CGSize size)
{
    return std::round(size.width) == size.width && std::round(size.height) == size.height;
}

// With y up, the top is the rectangle's greatest y. The window frame (300, 480, 220, 120) has the
// body (310, 490, 200, 100), so the answer is (310, 590).
CGPoint bodyTopLeft(const TNQXMarkupPopoverWindow& popover)
{
    const CGRect body = popover.bodyForFrame(popover.frame());
    return CGPointMake(CGRectGetMinX(body), CGRectGetMaxY(body));
}

class PopoverFrame : public ::testing::Test {
protected:
    PopoverFrame()
    {
        // A 25-point menu bar on the primary screen, and a second screen to its right.
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [
            {"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1},
            {"frame": [1440, 0, 1280, 800], "visibleFrame": [1440, 0, 1280, 775], "displayID": 2}]})");
        platform::check(scene.ok(), "scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // The popover helper names this class in its markup dictionary, so it has to be registered
        // before the first popover is made.
        QXRegisterInfoClass("FrameTestContent", [] { return std::make_shared<FittingContent>(); });
        // The modifiers, the event source and the frame-animation flag are shared by the whole
        // process. They are reset before each test, so that none starts with what another left.
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        platform::appkit::EventSource::resetForTesting();
        TNQXMarkupPopoverWindow::setPopoverFrameAnimating(false);
    }
    ~PopoverFrame() override
    {
        // Bit n of the mask stands for button n. A test that stops at a failed assertion, or
        // leaves a press open on purpose, would otherwise hand a held button to the next one.
        for (int button : {0, 1})
            if (Event::pressedMouseButtons() & (1u << button))
                Pointer::release(button);
        for (const auto& window : platform::appkit::applicationWindows())
            window->orderOut();
        world.runUntilIdle();
        // Undoes the Reduce Motion setting that one test turns on; with it still on, later glides
        // would jump to their end instead of stepping.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        TNQXMarkupPopoverWindow::setPopoverFrameAnimating(false);
        platform::appkit::EventSource::resetForTesting();
        Screen::setScene(nullptr);
    }

    // A popover with a 200 × 100 body and 10-point margins: attached below kTarget, or detached with its body's
    // top-left at `topLeft`; shown.
    std::shared_ptr<TNQXMarkupPopoverWindow> popover(std::optional<CGPoint> detachedAt = std::nullopt)
    {
        auto made = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 220, 120));
        // Naming the registered class here makes the payload a FittingContent, which the cast in
        // `content` relies on.
        auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"qxContentView", Value(Dictionary {{"qxClass", Value("FrameTestContent")}})}}));
        platform::check(made->vlSetInfo(info).ok(), "the content");
        made->setMargins(kMargins);
        if (detachedAt) {
            // Turns the body's top-left into a window origin: left by one margin, up by one margin
            // and down by the window's height. (300, 500) gives the frame (290, 390, 220, 120).
            // The base class's setFrame is used so that the placement does not alter it.
            made->Window::setFrame(CGRectMake(detachedAt->x - 10, detachedAt->y + 10 - 120, 220, 120));
        } else {
            // The target and the orientation are set before the popover is shown, so that it comes
            // up already placed below the target.
            made->setTargetScreenRect(kTarget);
            made->setOrientation(QXPopover::kOrientationBelow);
        }
        made->setShown(true);
        made->orderFront();
        platform::check(made->isVisible(), "the popover shows");
        return made;
    }
    // The cast is unchecked and holds only for popovers from the helper above; tests that build
    // their own window with another payload must not use it.
    static FittingContent& content(TNQXMarkupPopoverWindow& popover) { return static_cast<FittingContent&>(*popover.payloadView()); }

    // A press of the left button at `screenPoint`, as the window server and the application see it.
    void press(const TNQXMarkupPopoverWindow& popover, CGPoint screenPoint)
    {
        // The pointer is moved and its button pressed before the event is sent, so that code
        // asking for the current button state while handling the event finds it in agreement.
        Pointer::moveTo(screenPoint);
        Pointer::press(0);
        sendMouse(popover, EventType::LeftMouseDown, screenPoint);
    }
    void release(const TNQXMarkupPopoverWindow& popover, CGPoint screenPoint)
    {
        Pointer::release(0);
        sendMouse(popover, EventType::LeftMouseUp, screenPoint);
    }
    static void sendMouse(const TNQXMarkupPopoverWindow& popover, EventType type, CGPoint screenPoint)
    {
        // A point inside the window is sent in its coordinates with its number. One outside goes
        // with window number 0 and stays in screen coordinates, which is how an event that belongs
        // to no window looks.
        const bool inside = CGRectContainsPoint(popover.frame(), screenPoint);
        Application::shared().sendEvent(Event::mouseEvent(type, inside ? popover.convertPointFromScreen(screenPoint) : screenPoint, 0,
            platform::dispatch::systemUptime(), inside ? popover.windowNumber() : 0, 1, 1));
    }

    platform::testing::World world;
};

// Glides.

TEST_F(PopoverFrame, AGlideStepsInWholePointsAndEndsExactlyOnTheTargetOnce)
{
    auto glided = popover();
    // The content is made to want the glide's target size, so that the content and the glide agree
    // on where the change ends.
    content(*glided).wanted = CGSizeMake(311, 157);
    std::vector<CGSize> sizes;
    int ended = 0;
    glided->startBodyGlide(CGSizeMake(311, 157), [&](CGSize size) { sizes.push_back(size); }, [&] { ++ended; });
    ASSERT_TRUE(glided->bodyGlide() && glided->bodyGlide()->link) << "a display link steps it";
    EXPECT_FALSE(glided->bodyGlide()->startTopLeft) << "an attached popover's top-left is its placement's";

    world.advance(150ms);
    ASSERT_FALSE(sizes.empty());
    // The smoothstep gives 0.5 at half time, so the width is expected near 200 + 55.5 = 255.5. The
    // tolerance of 12 allows for rounding to whole points and for the frame on which the last step
    // fell.
    EXPECT_NEAR(sizes.back().width, 200 + 111 * 0.5, 12) << "about half way at half the time (the smoothstep's middle)";
    // Brings the total to 350 ms, past the end of the glide, so the last step and the end callback
    // have both run.
    world.advance(200ms);
    EXPECT_FALSE(glided->bodyGlide());
    EXPECT_EQ(ended, 1);
    ASSERT_GE(sizes.size(), 10u) << "one step per display frame";
    for (size_t index = 0; index < sizes.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(whole(sizes[index]));
        if (index > 0) {
            // Widths may repeat, since a slow step can round to the same whole point, but they
            // must not go back.
            EXPECT_GE(sizes[index].width, sizes[index - 1].width);
        }
    }
    EXPECT_EQ(sizes.back(), CGSizeMake(311, 157)) << "exactly the target at the last step";
    EXPECT_EQ(glided->contentBodySize(), CGSizeMake(311, 157));

    // Lets more display frames pass, to show that no step arrives late and ends the glide a second
    // time.
    world.advance(100ms);
    EXPECT_EQ(ended, 1) << "ended once";
}

TEST_F(PopoverFrame, WithoutADisplayLinkAGlideTakesOneStep)
{
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true);   // Reduce Motion
    auto glided = popover();
    content(*glided).wanted = CGSizeMake(260, 90);
    std::vector<CGSize> sizes;
    int ended = 0;
    glided->startBodyGlide(CGSizeMake(260, 90), [&](CGSize size) { sizes.push_back(size); }, [&] { ++ended; });
    // No time is advanced here: the one step and the end callback both happen inside
    // startBodyGlide, so the lists are complete when it returns.
    EXPECT_EQ(sizes, (std::vector<CGSize> {CGSizeMake(260, 90)}));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(glided->bodyGlide());
    EXPECT_EQ(glided->contentBodySize(), CGSizeMake(260, 90));
}

TEST_F(PopoverFrame, ADetachedGlideMovesTheTopLeftOntoTheScreenAndOneTopLeftAloneMovesNothing)
{
    // Near the right edge: the larger body's end is pulled inside the visible frame.
    auto detached = popover(CGPointMake(1200, 500));
    content(*detached).wanted = CGSizeMake(300, 150);
    const auto end = detached->glideEndTopLeft(CGSizeMake(300, 150), std::nullopt);
    ASSERT_TRUE(end);
    // The grown window is 320 wide with its margins. Its right edge is held at 1440, which puts
    // its left at 1120 and the body's left at 1130; the height fits, so y stays 500.
    EXPECT_EQ(*end, CGPointMake(1440 - 320 + 10, 500));
    std::vector<CGPoint> topLefts;
    detached->startBodyGlide(CGSizeMake(300, 150), [&](CGSize) {
        // Read from within the callback, to show that a step's top-left is already in place when
        // the content is told its size.
        if (auto topLeft = detached->bodyGlideTopLeft())
            topLefts.push_back(*topLeft);
    }, [] { });
    world.advance(400ms);
    ASSERT_FALSE(topLefts.empty());
    for (const CGPoint& point : topLefts)
        EXPECT_TRUE(std::round(point.x) == point.x && std::round(point.y) == point.y);
    EXPECT_EQ(topLefts.back(), *end);
    EXPECT_EQ(bodyTopLeft(*detached), *end);
    EXPECT_FALSE(detached->bodyGlideTopLeft()) << "cleared at the end";

    // A glide given the end's top-left but not its start's changes the size only.
    auto other = popover(CGPointMake(300, 500));
    content(*other).wanted = CGSizeMake(240, 130);
    // Filled in by hand so that it can carry a target top-left without a starting one; with only
    // one of the two there is nothing to interpolate between.
    TNQXMarkupPopoverWindow::BodyGlide glide;
    glide.startSize = other->contentBodySize();
    glide.targetSize = CGSizeMake(240, 130);
    glide.targetTopLeft = CGPointMake(600, 600);
    glide.startTime = CACurrentMediaTime();
    // The glide is stored in the popover and owns the link, so a strong pointer in the link's
    // callback would keep the popover alive through itself.
    std::weak_ptr<TNQXMarkupPopoverWindow> weak = other;
    glide.link = platform::quartz::DisplayLink::create(60, [weak](platform::quartz::DisplayLink&) {
        if (auto live = weak.lock())
            live->stepBodyGlide();
    });
    bool sawTopLeft = false;
    glide.contentFollows = [&](CGSize) { sawTopLeft = sawTopLeft || other->bodyGlideTopLeft().has_value(); };
    other->runBodyGlide(std::move(glide));
    world.advance(400ms);
    EXPECT_FALSE(sawTopLeft);
    EXPECT_EQ(other->contentBodySize(), CGSizeMake(240, 130));
    // The given end of (600, 600) has no effect: the body grows from its old top-left.
    EXPECT_EQ(bodyTopLeft(*other), CGPointMake(300, 500));
}

TEST_F(PopoverFrame, AnOrderOutEndsARunningGlideAtOnce)
{
    auto glided = popover();
    content(*glided).wanted = CGSizeMake(300, 150);
    int ended = 0;
    glided->startBodyGlide(CGSizeMake(300, 150), [](CGSize) { }, [&] { ++ended; });
    // Part of the way in, so the glide is really running when the window goes out. No time passes
    // between orderOut and the checks, so the end callback has to come from orderOut itself.
    world.advance(50ms);
    glided->setAnimatesHide(false);
    glided->orderOut();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(glided->bodyGlide());
}

// Where a glide ends: none for an attached popover; for a detached one inside the best screen's visible frame,
// below its menu bar.
TEST_F(PopoverFrame, AGlideOfADetachedPopoverEndsInsideTheVisibleFrame)
{
    EXPECT_FALSE(popover()->glideEndTopLeft(CGSizeMake(200, 100), std::nullopt));
    struct Row {
        const char* name;
        CGPoint topLeft;
        CGPoint end;
    };
    // Here the whole window, margins included, is kept in the visible frame. The second screen
    // ends at 1440 + 1280 = 2720, so the body's left is 2720 − 220 + 10 = 2510. Under the menu bar
    // the window's top goes to 875 and the body's to 865. At the lower left the window sits at (0,
    // 0), which puts the body's top-left at (10, 110).
    const Row rows[] = {
        {"inside", {300, 500}, {300, 500}},
        {"past the right edge of the second screen", {2600, 500}, {2720 - 220 + 10, 500}},
        {"under the first screen's menu bar", {300, 890}, {300, 875 - 10}},
        {"under the second screen's menu bar", {1500, 790}, {1500, 775 - 10}},
        {"below and left of the first screen", {-50, 50}, {10, 110}},
    };
    // One popover serves all the rows, because the top-left is passed in and the call just answers
    // without moving the window.
    auto detached = popover(CGPointMake(300, 500));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(detached->glideEndTopLeft(CGSizeMake(200, 100), row.topLeft), row.end);
    }
}

// The held body.

TEST_F(PopoverFrame, AnAttachedPopoverGrowingUnderAPressKeepsItsTopLeftAndGlidesBackOnTheUp)
{
    auto held = popover();
    ASSERT_EQ(bodyTopLeft(*held), CGPointMake(310, 590));
    // The point lies inside the body, which spans x 310 to 510 and y 490 to 590. The press has to
    // come before the size changes, since the hold is taken when the frame is applied.
    press(*held, CGPointMake(350, 550));
    // Centred under the target, whose middle is at x = 410, a body 300 wide would start at 260.
    // The hold keeps it at 310 until the button is released.
    held->applyFrame(held->frameForContentSize(CGSizeMake(300, 150)), true);
    EXPECT_EQ(held->contentBodySize(), CGSizeMake(300, 150));
    EXPECT_EQ(bodyTopLeft(*held), CGPointMake(310, 590)) << "not re-centred under the target while held";
    EXPECT_TRUE(held->contentDragHold());

    release(*held, CGPointMake(350, 550));
    EXPECT_FALSE(held->contentDragHold());
    EXPECT_TRUE(held->animating()) << "it glides back";
    // The return is animated, so the body is back at 260 only after time has passed.
    world.advance(1s);
    EXPECT_EQ(bodyTopLeft(*held), CGPointMake(260, 590)) << "centred below the target again";
}

TEST_F(PopoverFrame, NoHoldWithoutAPressInsideAndASecondPressMakesAHoldStale)
{
    struct Row {
        const char* name;
        std::optional<CGPoint> pressAt;
    };
    // The window covers x 300 to 520 and y 480 to 600, so a press at (100, 100) misses it. In both
    // rows the body is re-centred at once, to 410 − 150 = 260.
    const Row rows[] = {
        {"no button down", std::nullopt},
        {"a press outside the window", CGPointMake(100, 100)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto unheld = popover();
        if (row.pressAt)
            press(*unheld, *row.pressAt);
        unheld->applyFrame(unheld->frameForContentSize(CGSizeMake(300, 150)), true);
        EXPECT_FALSE(unheld->contentDragHold());
        EXPECT_EQ(bodyTopLeft(*unheld), CGPointMake(260, 590));
        if (row.pressAt)
            release(*unheld, *row.pressAt);
        unheld->orderOut();
    }

    auto stale = popover();
    press(*stale, CGPointMake(350, 550));
    // Takes the hold directly, without a change of size, so that what follows concerns the hold
    // alone.
    stale->beginContentDragHold();
    ASSERT_TRUE(stale->contentDragHold());
    // Separates the two presses in time, so that the second can be told from the one the hold was
    // taken under.
    world.advance(300ms);
    // Changes just the button's state and sends no event. The button stays down at the end of the
    // test, and the fixture's destructor releases it.
    Pointer::press(0);   // Another press, whose up the window's monitors never saw.
    EXPECT_FALSE(stale->contentDragHoldTopLeft()) << "another press";
    EXPECT_FALSE(stale->contentDragHold());
}

TEST_F(PopoverFrame, AnEditorsResizeDragHoldsTheBodyWithoutAButtonAndItsEndReleasesIt)
{
    auto held = popover();
    // The flag stands in for a press: no button is down in this test, yet the growing body keeps
    // its top-left.
    held->setEditorResizeDragging(true);
    held->applyFrame(held->frameForContentSize(CGSizeMake(300, 150)), true);
    EXPECT_EQ(bodyTopLeft(*held), CGPointMake(310, 590));
    // The flag is cleared before the hold is ended; while it is set, the drag itself is a reason
    // to hold the body.
    held->setEditorResizeDragging(false);
    held->endContentDragHold();
    EXPECT_FALSE(held->contentDragHold());
    world.advance(1s);
    EXPECT_EQ(bodyTopLeft(*held), CGPointMake(260, 590));
}

// Screens.

TEST_F(PopoverFrame, AnAttachedBodyStaysInsideTheVisibleFrameBelowTheMenuBar)
{
    auto attached = popover();
    // The limit: the visible frame below the menu bar, a point in: x 1…1439, y 1…874.
    struct Row {
        const char* name;
        CGRect frame;
        CGRect kept;
    };
    // The body is what is kept inside, so the margins may stick out. At x = 1300 the body's right
    // is 1510, 71 past 1439, which gives 1229. At y = 800 its top is 910, 36 above 874, which
    // gives 764. At y = −40 its bottom is −30, 31 short of 1, which gives −9. A body too large for
    // the limit keeps its left at 1 and its top at 874, and runs over at the right and bottom.
    const Row rows[] = {
        {"inside", {{300, 480}, {220, 120}}, {{300, 480}, {220, 120}}},
        {"past the right edge", {{1300, 480}, {220, 120}}, {{1229, 480}, {220, 120}}},
        {"under the menu bar", {{300, 800}, {220, 120}}, {{300, 764}, {220, 120}}},
        {"below the bottom", {{300, -40}, {220, 120}}, {{300, -9}, {220, 120}}},
        {"larger than the screen: left and top edges", {{-20, -20}, {1500, 950}}, {{-9, -66}, {1500, 950}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(attached->keepBodyOnScreen(row.frame), row.kept);
    }
    // Past both the right edge and the menu bar at once, so both corrections from the rows above
    // are needed in a single call.
    attached->applyFrame(CGRectMake(1300, 800, 220, 120), true);
    EXPECT_EQ(attached->frame(), CGRectMake(1229, 764, 220, 120)) << "every applied frame";

    attached->setState(QXPopover::kStatePinned);
    EXPECT_EQ(attached->keepBodyOnScreen(CGRectMake(1300, 800, 220, 120)), CGRectMake(1300, 800, 220, 120)) << "pinned";
}

TEST_F(PopoverFrame, APinnedPopoverUnderTheMenuBarIsPulledBelowItAndOneWithinHalfAPointIsLeftAlone)
{
    struct Row {
        const char* name;
        bool pinned;
        CGFloat top;
        CGFloat keptTop;
    };
    // For a pinned popover the window's own top is measured, not the body's. 890 is pulled down to
    // 874, while 874.4 is 0.4 over the limit and stays, so that a tiny overlap does not cause a
    // move.
    const Row rows[] = {
        {"partly under the menu bar", true, 890, 874},
        {"within half a point", true, 874.4, 874.4},
        {"below it", true, 700, 700},
        {"not pinned", false, 890, 890},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto moved = popover(CGPointMake(300, 500));
        if (row.pinned)
            moved->setState(QXPopover::kStatePinned);
        // Set through the base class so that the window can really stand under the menu bar before
        // keepPinnedOnScreen is called.
        moved->Window::setFrame(CGRectMake(300, row.top - 120, 220, 120));
        moved->keepPinnedOnScreen();
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(moved->frame()), row.keptTop);
        moved->orderOut();
    }
}

TEST_F(PopoverFrame, TheBestScreenOverlapsMostAndTheRoomLeftIsBelowItsMenuBar)
{
    auto placed = popover(CGPointMake(300, 500));
    auto screens = Screen::screens();
    // The rectangle runs from x = 1400 to 1600, so 40 points are on the first screen and 160 on
    // the second. The next one runs from 1300 to 1500, with 140 on the first and 60 on the second.
    EXPECT_EQ(placed->bestScreen(CGRectMake(1400, 100, 200, 100), nullptr), screens[1]) << "more on the second";
    EXPECT_EQ(placed->bestScreen(CGRectMake(1300, 100, 200, 100), screens[1]), screens[0]) << "more on the first, past the fallback";
    EXPECT_EQ(placed->bestScreen(CGRectMake(5000, 5000, 10, 10), screens[1]), screens[1]) << "on none: the fallback";
    EXPECT_EQ(placed->bestScreen(CGRectMake(5000, 5000, 10, 10), nullptr), placed->screen()) << "else the window's";

    EXPECT_EQ(placed->availableScreenSize(), CGSizeMake(1440, 875));
    content(*placed).wanted = CGSizeMake(200, 100);
    // The room is 1440 × 875 less 20 points of margins each way. The payload is exactly as large
    // as the size asked about, so nothing more is taken off.
    EXPECT_EQ(placed->maxContentSize(CGSizeMake(200, 100)), CGSizeMake(1420, 855)) << "the screen less the margins";
    // A payload that does not say its size holds what the body does: the room is still the screen's.
    content(*placed).wanted = CGSizeMake(platform::appkit::kViewNoIntrinsicMetric, platform::appkit::kViewNoIntrinsicMetric);
    // With no size of its own the payload counts as the body's 200 × 100. That is 50 × 20 more
    // than the size asked about, and the difference comes off the room: 1370 × 835.
    EXPECT_EQ(placed->maxContentSize(CGSizeMake(150, 80)), CGSizeMake(1420 - (200 - 150), 855 - (100 - 80)));
    // On the second screen the room comes from that screen's visible frame, which is 1280 × 775.
    placed->Window::setFrame(CGRectMake(1700, 300, 220, 120));
    EXPECT_EQ(placed->availableScreenSize(), CGSizeMake(1280, 775));
}

// A popover built as the markup popover controller builds its window: a plain payload holding one flex host. The
// payload is as large as that host has laid its content out, whatever body the window has now: a refit brings the
// body back to it rather than folding it up to nothing, and the room is reckoned from it.
TEST_F(PopoverFrame, AMarkupPayloadIsAsLargeAsItsFlexHostHasLaidItsContentOut)
{
    auto made = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 220, 120));
    const Value host(Dictionary {{"qxClass", Value("QXFlexHostView")}, {"qxViewName", Value("payload")},
        {"qxFlex", Value(Dictionary {{"flow", Value("top")}, {"hugx", Value(true)}, {"hugy", Value(true)}})},
        {"qxChildren", Value(platform::foundation::Array {})}});
    // No content class is named here, unlike in the fixture's helper, so the window makes its
    // plain payload and puts the flex host inside it.
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"qxChildren", Value(platform::foundation::Array {host})}}));
    ASSERT_TRUE(made->vlSetInfo(info).ok());
    made->setMargins(kMargins);
    made->Window::setFrame(CGRectMake(300, 400, 220, 120));
    made->setShown(true);
    made->orderFront();
    const auto payload = made->payloadView();
    ASSERT_TRUE(payload);
    ASSERT_FALSE(dynamic_cast<QXFlexHostView*>(payload.get())) << "the plain payload the markup makes";
    ASSERT_EQ(payload->subviews().size(), 1u);
    EXPECT_EQ(payload->fittingSize(), CGSizeZero) << "its constraints say nothing of its size";
    // The payload's constraints give zero and its host has no layout yet. Falling back to the
    // body's size keeps the popover from collapsing.
    EXPECT_EQ(made->payloadFittingSize(), made->contentBodySize()) << "a host not laid out yet: what the body holds";

    const CGSize content = CGSizeMake(320, 170);
    // Setting the host's frame by hand stands for a finished layout pass; from here on this frame
    // is the payload's size.
    payload->subviews().front()->setFrame(CGRectMake(0, 0, content.width, content.height));
    // A body smaller than the content, one larger and one equal. The answers must not depend on
    // it, as otherwise a refit would settle on whatever size the window happened to have.
    for (const CGSize body : {CGSizeMake(200, 100), CGSizeMake(500, 400), content}) {
        made->restoreContentSize(body);
        EXPECT_EQ(made->payloadFittingSize(), content) << body.width;
        EXPECT_EQ(made->maxContentSize(content), CGSizeMake(1420, 855)) << "the screen less the margins, " << body.width;
        made->refitContent();
        EXPECT_EQ(made->contentBodySize(), content) << "refitted from " << body.width;
    }

    // A payload whose own constraints fix a side keeps that side.
    platform::appkit::LayoutConstraint::make(payload, platform::appkit::LayoutAttribute::Width,
        platform::appkit::LayoutRelation::Equal, nullptr, platform::appkit::LayoutAttribute::NotAnAttribute, 1, 250)
        ->setActive(true);
    // The sides are decided separately: the width of 250 comes from the constraint, while the
    // height of 170 still comes from the host's frame.
    EXPECT_EQ(made->payloadFittingSize(), CGSizeMake(250, 170));
}

// Markup frames and imposed sizes while the window moves.

TEST_F(PopoverFrame, MarkupFramesSetWhileTheWindowMovesApplyOncePerPassTheLastWinning)
{
    auto moving = popover(CGPointMake(300, 500));
    int moves = 0;
    // Counts real moves of the window, so that three frames applied one after the other could not
    // pass for one.
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidMoveNotification, static_cast<const Window*>(moving.get()), nullptr, [&](const auto&) { ++moves; });
    moving->setFrameTarget(CGRectMake(500, 300, 220, 120), true);
    ASSERT_TRUE(moving->animating());
    const CGRect before = moving->frame();
    // Starting the motion may already have moved the window, so the count begins again here.
    moves = 0;
    // Three frames in one pass: 100 and 200 are overwritten while they wait, and vlFrame reports
    // the waiting 250 even though the window has not moved.
    for (CGFloat x : {100, 200, 250})
        moving->vlSetFrame(CGRectMake(x, 300, 220, 120));
    EXPECT_EQ(moving->frame(), before) << "held while the motion runs";
    EXPECT_EQ(moving->vlFrame(), CGRectMake(250, 300, 220, 120));
    EXPECT_TRUE(moving->hasSpringFrameObserver());
    world.runUntilIdle();
    EXPECT_EQ(moving->frame(), CGRectMake(250, 300, 220, 120)) << "the last, at the end of the pass";
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(moving->pendingSpringFrame());
    EXPECT_FALSE(moving->hasSpringFrameObserver());

    // Aiming at the present frame without animation stops the motion, so the next markup frame
    // finds the window at rest and is not held back.
    moving->setFrameTarget(moving->frame(), false);
    moving->vlSetFrame(CGRectMake(320, 300, 220, 120));
    EXPECT_EQ(moving->frame(), CGRectMake(320, 300, 220, 120)) << "at rest: at once";
    // The observer refers to a local counter, and the fixture still orders windows out after this
    // test, so it is removed here.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(PopoverFrame, ASizeImposedWhileTheWindowMovesIsLaidOutForItselfAndTheMotionAimsAgainAtTheContent)
{
    auto moving = popover(CGPointMake(300, 500));
    moving->setContentLayoutUsesTarget(true);
    moving->setFrameTarget(CGRectMake(300, 400, 220, 220), true);
    ASSERT_TRUE(moving->animating());
    // Empty until the notification comes, so the comparison with false below also fails if no
    // resize was announced.
    std::optional<bool> usedTarget;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        platform::appkit::kWindowDidResizeNotification, static_cast<const Window*>(moving.get()), nullptr,
        [&](const auto&) { usedTarget = moving->contentLayoutUsesTarget(); });
    moving->setFrame(CGRectMake(300, 380, 260, 160), true);
    EXPECT_EQ(usedTarget, false) << "the content lays out for the imposed size";
    EXPECT_TRUE(moving->contentLayoutUsesTarget());
    // The placed size is the imposed one, while the motion's target is computed again from the
    // content's body size instead of keeping the earlier 220 × 220.
    EXPECT_EQ(moving->placedFrameSize(), CGSizeMake(260, 160));
    ASSERT_TRUE(moving->motionIfExists());
    EXPECT_EQ(moving->motionIfExists()->targetFrame(), moving->frameForContentSize(moving->contentBodySize()));
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);

    // A size set past this class goes through the placement when the frame is applied again.
    auto attached = popover();
    // With a 240-point window at 1300 the body's right is 1530. It is brought back 91 points to
    // 1439, which puts the window at 1209.
    attached->Window::setFrame(CGRectMake(1300, 480, 240, 120));
    attached->reapplyPlacedFrame();
    EXPECT_EQ(attached->frame(), CGRectMake(1209, 480, 240, 120)) << "kept on screen";
    EXPECT_EQ(attached->placedFrameSize(), CGSizeMake(240, 120));
}

// Following the content.

TEST_F(PopoverFrame, ASettleDuringAFollowIsDeliveredOnceAfterIt)
{
    auto following = popover();
    // A starting value is taken because showing the popover may already have counted some settles.
    const int settled = following->contentSizeSettles();
    following->startContentFollow();
    EXPECT_TRUE(following->isFollowingContent());
    EXPECT_TRUE(TNQXMarkupPopoverWindow::popoverFrameAnimating());
    following->contentSizeDidSettle();
    EXPECT_TRUE(following->settleDeferredByFollow());
    EXPECT_EQ(following->contentSizeSettles(), settled) << "held back";
    // Each report starts the quiet time again. The gaps of 20 ms are shorter than 1/30 s, about 33
    // ms, so the follow lasts through all of them although they add up to far more.
    for (int report = 0; report < 5; ++report) {
        world.advance(20ms);
        following->startContentFollow();
    }
    world.advance(20ms);
    EXPECT_TRUE(following->isFollowingContent()) << "reports keep coming";
    // A second settle while the first is still held back. The total rises by just one, so what is
    // kept is that a settle is due and not how many there were.
    following->contentSizeDidSettle();
    world.advance(50ms);
    EXPECT_FALSE(following->isFollowingContent()) << "quiet for 1/30 s";
    EXPECT_EQ(following->contentSizeSettles(), settled + 1) << "once, by the windows' update";
    EXPECT_FALSE(following->settleDeferredByFollow());
    EXPECT_FALSE(TNQXMarkupPopoverWindow::popoverFrameAnimating()) << "the settle check ended it";
    world.advance(100ms);
    // Another update with nothing held back must not deliver the settle again.
    Application::shared().updateWindows();
    EXPECT_EQ(following->contentSizeSettles(), settled + 1);
}

TEST_F(PopoverFrame, TheSettleCheckFlushesDeferredRedisplaysOnlyAfterAFrameAnimation)
{
    // The hook called by `defer` below has its effect through these patches, so they go in before
    // the view is made.
    MarkupFlexHostView::installLayerRedisplayPatches();
    auto animated = popover(CGPointMake(300, 500));
    // A layer with contents, partly outside the content: its visible-rectangle change waits while frames move.
    auto view = std::make_shared<QXView>(CGRectMake(150, 0, 100, 20));
    animated->contentView()->addSubview(view);
    view->adoptBackingLayer();
    view->layer()->setContents(platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(2, 2).value()));
    // Reports a change of the visible rectangle directly and returns how many redisplays are
    // waiting afterwards; 1 means that this one was put off.
    auto defer = [&] {
        platform::appkit::View::visibleRectDidChangeHook()(*view);
        return MarkupFlexHostView::deferredLayerRedisplayCount();
    };

    animated->setFrameTarget(CGRectMake(300, 300, 220, 120), true);
    ASSERT_TRUE(TNQXMarkupPopoverWindow::popoverFrameAnimating());
    ASSERT_EQ(defer(), 1u);
    world.advance(100ms);
    EXPECT_TRUE(animated->animating());
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u) << "held while the frame moves";
    EXPECT_TRUE(animated->fitSettleCheckScheduled());
    // Long enough for the motion to end and for the settle check after it to run, which is what
    // empties the list.
    world.advance(2s);
    EXPECT_FALSE(animated->animating());
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 0u) << "flushed once settled";
    EXPECT_FALSE(TNQXMarkupPopoverWindow::popoverFrameAnimating());

    // Without a frame animation the check flushes nothing.
    MarkupFlexHostView::setPopoverFollowInProgress(true);
    ASSERT_EQ(defer(), 1u);
    MarkupFlexHostView::setPopoverFollowInProgress(false);
    animated->scheduleFitSettleCheck(0);
    world.runUntilIdle();
    EXPECT_EQ(MarkupFlexHostView::deferredLayerRedisplayCount(), 1u);
    // The waiting list is shared by all popovers, so the entry left on purpose is dropped before
    // the next test.
    MarkupFlexHostView::clearDeferredLayerRedisplays();
}

TEST_F(PopoverFrame, OnlyTheFlexRegionsRootsAreInvalidatedAndTheirCacheLastsWhileTheContentFollows)
{
    auto following = popover(CGPointMake(300, 500));
    auto payload = following->payloadView();
    // An outer host laying out an inner one, and a host of its own beside it.
    auto outer = std::make_shared<QXFlexHostView>(CGRectMake(0, 0, 200, 60));
    auto inner = std::make_shared<QXFlexHostView>(CGRectMake(0, 0, 200, 30));
    auto beside = std::make_shared<QXFlexHostView>(CGRectMake(0, 60, 200, 40));
    outer->addSubview(inner);
    // Makes the inner host's layout a child of the outer one's, which is checked below. Without
    // that link the inner host would count as a root of its own.
    outer->vlSyncFlexChildren();
    payload->addSubview(outer);
    payload->addSubview(beside);
    ASSERT_TRUE(inner->vlFlexLayout()->parent());
    // Drains the pending layout and confirms that all three hosts are at rest, so that a flag seen
    // later comes from the invalidation under test.
    auto settle = [&] {
        world.runUntilIdle();
        return !outer->needsLayout() && !inner->needsLayout() && !beside->needsLayout();
    };
    ASSERT_TRUE(settle());

    following->invalidateContentLayout();
    EXPECT_TRUE(outer->needsLayout());
    EXPECT_TRUE(beside->needsLayout());
    EXPECT_FALSE(inner->needsLayout()) << "laid out by its outer host's pass";
    EXPECT_FALSE(following->followRegionRootsCached()) << "not remembered at rest";

    ASSERT_TRUE(settle());
    // The cache is filled by an invalidation made during a follow, so the follow has to start
    // first.
    following->startContentFollow();
    following->invalidateContentLayout();
    EXPECT_TRUE(following->followRegionRootsCached());
    ASSERT_TRUE(settle());
    // One host is added and another removed after the roots were remembered. A new walk would
    // reach `late`, so its flag staying down shows that the cache was used.
    auto late = std::make_shared<QXFlexHostView>(CGRectMake(0, 100, 200, 10));
    payload->addSubview(late);
    beside->removeFromSuperview();
    following->invalidateContentLayout();
    EXPECT_TRUE(outer->needsLayout());
    EXPECT_FALSE(beside->needsLayout()) << "a cached root that left the window";
    EXPECT_FALSE(late->needsLayout()) << "the cache, not a new walk";

    world.advance(100ms);   // The follow ends and drops the cache.
    EXPECT_FALSE(following->isFollowingContent());
    EXPECT_FALSE(following->followRegionRootsCached());
    ASSERT_TRUE(settle());
    following->invalidateContentLayout();
    EXPECT_TRUE(late->needsLayout()) << "walked afresh";
}

} // namespace

namespace {

// A payload host synchronising its layout to a moving boundary keeps the roots too; once it stops, the cache
// serves one more time within a second of its last use, and is walked afresh after that.
TEST_F(PopoverFrame, TheCachedRootsGoASecondAfterTheirLastUse)
{
    // The markup below names this class for its payload, so it must be registered before the info
    // is applied.
    TNQXRegisterMarkupFlexHostView();
    auto made = QXPopover::make<TNQXMarkupPopoverWindow>(CGRectMake(0, 0, 220, 120));
    auto info = QXInfo::infoWithDictionary(
        Value(Dictionary {{"qxPayloadClass", Value("MarkupFlexHostView")}, {"qxChildren", Value(platform::foundation::Array {})}}));
    ASSERT_TRUE(made->vlSetInfo(info).ok());
    made->setShown(true);
    auto host = std::dynamic_pointer_cast<MarkupFlexHostView>(made->payloadView());
    ASSERT_TRUE(host);
    auto first = std::make_shared<QXFlexHostView>(CGRectMake(0, 0, 100, 20));
    host->addSubview(first);
    // Whether an invalidation reaches `probe`; with `synchronizing`, while the payload host synchronises (a pass
    // of the host at rest would end that, so the flag goes on after it and off again at once).
    auto reaches = [&](const std::shared_ptr<QXFlexHostView>& probe, bool synchronizing) {
        // Pending layout is drained and the probe's flag cleared first, so that the flag returned
        // at the end can come only from the invalidation in between.
        world.runUntilIdle();
        probe->setNeedsLayout(false);
        host->setSynchronizeLayoutToBoundaryWhileMoving(synchronizing);
        made->invalidateContentLayout();
        host->setSynchronizeLayoutToBoundaryWhileMoving(false);
        return probe->needsLayout();
    };

    ASSERT_TRUE(reaches(first, true));
    EXPECT_TRUE(made->followRegionRootsCached());
    auto second = std::make_shared<QXFlexHostView>(CGRectMake(0, 20, 100, 20));
    host->addSubview(second);
    // Half a second is within the limit, so the remembered roots are used and `second`, added
    // after they were gathered, is missed. This use at rest also drops the cache, which the next
    // check shows.
    world.advance(500ms);
    EXPECT_FALSE(reaches(second, false)) << "within the second: the cache, one last time";
    EXPECT_FALSE(made->followRegionRootsCached());

    // Synchronising again with no cache left walks the tree, so `second` is found now and the
    // roots are remembered anew.
    ASSERT_TRUE(reaches(second, true));
    auto third = std::make_shared<QXFlexHostView>(CGRectMake(0, 40, 100, 20));
    host->addSubview(third);
    // Time is counted from the last use just above; 1.5 s is past the limit, so `third` is found
    // by a new walk. The host is at rest, so that walk is not remembered.
    world.advance(1500ms);
    EXPECT_TRUE(reaches(third, false)) << "past the second: walked afresh";
    EXPECT_FALSE(made->followRegionRootsCached());
}

} // namespace

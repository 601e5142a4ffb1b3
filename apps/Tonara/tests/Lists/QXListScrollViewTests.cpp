// QXListScrollViewTests: the list scroll view: x pinned at 0 by every way of scrolling, wheel events losing only their
// horizontal part, the preferred height and its half-point thresholds, follows coalesced after an animation frame
// (or at once where the driver has no frame step), the window and popover it disturbs, and wheel events passed on
// while rows move in a list that shows whole.
#include "QXListScrollView.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/AppKit/QuartzEvent.h"
#include "platform/AppKit/Window.h"

#include "ListTesting.h"
#include "QXAfterAnimationTick.h"
#include "QXAnimationDriver.h"
#include "QXElement.h"
#include "QXMotion.h"
#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using listtesting::Dictionary;
using listtesting::ListWorld;
using listtesting::Value;
using platform::appkit::Event;
using platform::appkit::QuartzEvent;
using platform::appkit::View;

namespace {

constexpr auto kFrame = 16'666'667ns;

std::shared_ptr<QXInfo> scrollInfo(Dictionary flex)
{
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxFlex", Value(std::move(flex))}}));
}

// A scroll view of 200 × 300 points over a plain document, with `flex` as its layout keys.
std::shared_ptr<QXListScrollView> makeScroll(Dictionary flex = {{"hugy", false}}, CGSize document = {200, 100})
{
    // The viewport is 300 points high, which the cases below compare document heights with. Its
    // clip view is flipped, so a larger bounds origin y means further down the document. Callers
    // that pass an empty `flex` drop the default hugy = false and get a scroll view that hugs its
    // document.
    auto scroll = QXListScrollView::create(CGRectMake(0, 0, 200, 300));
    scroll->contentView()->setFlipped(true);
    scroll->setDocumentView(View::create(CGRectMake(0, 0, document.width, document.height)));
    auto taken = scroll->vlSetInfo(scrollInfo(std::move(flex)));
    platform::check(taken.ok(), "the scroll view takes its info");
    return scroll;
}

// Negative deltas move on through the document: with dy = -20 a clip at y 80 goes to 100. The
// phase is that of a gesture under way.
Event wheel(CGFloat dx, CGFloat dy, bool precise = true)
{
    return Event::scrollEvent(CGPointMake(10, 10), 0, dx, dy, precise, platform::appkit::kEventPhaseChanged);
}

// What an enclosing view hears of the wheel.
class WheelRecorder : public View {
public:
    WheelRecorder() : View(CGRectMake(0, 0, 400, 400)) { }
    // Keeps the event and does not call the base class, so the wheel goes no further up than this
    // view and `heard` counts what the scroll view passed on.
    void scrollWheel(const Event& event) override { heard.push_back(event); }
    std::vector<Event> heard;
};

// A markup window that is also a popover following its content.
class PopoverWindow : public QXWindow, public TNQXPopoverContentFollow {
public:
    using QXWindow::QXWindow;
};

// An animated object that runs what the test gives it in its frame.
struct FrameWork final : QXAnimationTarget {
    std::function<void()> work;
    // Work runs once and is then cleared, so a further frame does nothing until a test sets it
    // again. Returning false does not take the object off the driver: the coalescing test gives it
    // new work without a second start, and ends with stopAnimatingObject.
    bool animateFrame(double, bool) override
    {
        if (work)
            work();
        work = nullptr;
        return false;
    }
};

} // namespace

TEST(QXListScrollView, EveryWayOfScrollingSidewaysLeavesTheOriginAtZero)
{
    ListWorld world;
    auto scroll = makeScroll({{"hugy", false}}, {600, 900});
    auto& clip = *scroll->contentView();
    ASSERT_EQ(clip.className(), "QXVerticalClipView");
    // The platform's clip view in the same place would scroll sideways.
    auto plain = platform::appkit::ScrollView::create(CGRectMake(0, 0, 200, 300));
    plain->setDocumentView(View::create(CGRectMake(0, 0, 600, 900)));
    plain->contentView()->scrollToPoint(CGPointMake(50, 40));
    // A control: the same 600-point document in a plain scroll view does reach x 50, so the zeros
    // checked below come from the list's clip view and not from a document too narrow to scroll.
    ASSERT_EQ(plain->contentView()->bounds().origin.x, 50);

    struct Case {
        const char* name;
        std::function<void()> attempt;
        CGFloat y;
    };
    // The cases share one clip view and run in this order, since the wheel cases add to the
    // position left before them: setBounds leaves y at 80, the first wheel event of -20 takes it
    // to 100 and the second to 120.
    const std::vector<Case> cases = {
        {"scrollToPoint", [&] { clip.scrollToPoint(CGPointMake(50, 40)); }, 40},
        {"setBoundsOrigin", [&] { clip.setBoundsOrigin(CGPointMake(60, 70)); }, 70},
        {"setBounds", [&] { clip.setBounds(CGRectMake(70, 80, 200, 300)); }, 80},
        {"a trackpad gesture with sideways motion", [&] { scroll->superScrollWheel(wheel(-30, -20)); }, 100},
        {"the wheel's own route", [&] { scroll->scrollWheel(wheel(-30, -20)); }, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.attempt();
        EXPECT_EQ(clip.bounds().origin.x, 0);
        EXPECT_EQ(clip.bounds().origin.y, c.y);
    }
    EXPECT_EQ(clip.constrainBoundsRect(CGRectMake(90, 10, 200, 300)).origin.x, 0);

    EXPECT_FALSE(scroll->hasHorizontalScroller());
    scroll->setHasHorizontalScroller(true);
    EXPECT_FALSE(scroll->hasHorizontalScroller());
    EXPECT_EQ(scroll->horizontalScroller(), nullptr);
    scroll->setHorizontalScrollElasticity(platform::appkit::ScrollView::Elasticity::Allowed);
    EXPECT_EQ(scroll->horizontalScrollElasticity(), platform::appkit::ScrollView::Elasticity::None);
}

TEST(QXListScrollView, AWheelEventLosesOnlyItsHorizontalPart)
{
    for (bool precise : {true, false}) {
        SCOPED_TRACE(precise ? "points" : "lines");
        // The fractional -2.25 must come back exactly; a route through whole-number fields would
        // lose the quarter.
        const Event vertical = wheel(0, -2.25, precise);
        const Event passed = QXListScrollView::stripHorizontalScroll(vertical);
        EXPECT_EQ(passed.scrollingDeltaX, 0);
        EXPECT_EQ(passed.scrollingDeltaY, -2.25);

        Event diagonal = wheel(-3, -2.25, precise);
        diagonal.modifierFlags = platform::appkit::kEventModifierFlagShift;
        const Event stripped = QXListScrollView::stripHorizontalScroll(diagonal);
        EXPECT_EQ(stripped.scrollingDeltaX, 0);
        EXPECT_EQ(stripped.scrollingDeltaY, -2.25);
        EXPECT_EQ(stripped.modifierFlags, diagonal.modifierFlags);
        EXPECT_EQ(stripped.phase, diagonal.phase);
        EXPECT_EQ(stripped.hasPreciseScrollingDeltas, precise);
    }
    // The window-server form: its horizontal fields carry the delta until cleared.
    auto quartz = QuartzEvent::of(wheel(-3, 4));
    ASSERT_TRUE(quartz);
    EXPECT_EQ(quartz->integerValueField(QuartzEvent::kScrollWheelEventPointDeltaAxis2), -3);
    EXPECT_EQ(quartz->integerValueField(QuartzEvent::kScrollWheelEventPointDeltaAxis1), 4);
    // An event without one is used as it is.
    Event other = Event::mouseEvent(platform::appkit::EventType::MouseMoved, CGPointMake(1, 1), 0, 0, 0, 0, 0);
    other.scrollingDeltaX = 5;
    EXPECT_FALSE(QuartzEvent::of(other));
    // A mouse move has no window-server scroll event to edit, so the function hands it back with
    // its horizontal delta of 5 intact.
    EXPECT_EQ(QXListScrollView::stripHorizontalScroll(other).scrollingDeltaX, 5);
}

TEST(QXListScrollView, PrefersTheSmallerOfItsViewportAndItsContentWithHalfPointThresholds)
{
    ListWorld world;
    struct Case {
        const char* name;
        Dictionary flex;
        CGFloat documentHeight;
        CGFloat specifiedHeight;   // Negative: none.
        CGFloat preferred;
    };
    // The preference is the smaller of viewport and document: 400 against 300 gives 300, and 100
    // gives 100. A document of 0.5 or less counts as no content and the viewport's 300 stands,
    // unless miny is positive, when 0.5 itself is the answer; it is not raised to the 10. At 0.6
    // the document counts again.
    const std::vector<Case> cases = {
        {"hugging: the document's height", {}, 120, -1, 120},
        {"shorter content", {{"hugy", false}}, 100, -1, 100},
        {"taller content", {{"hugy", false}}, 400, -1, 300},
        {"the specified height as viewport", {{"hugy", false}}, 400, 150, 150},
        {"content of half a point or less keeps the viewport", {{"hugy", false}}, 0.5, -1, 300},
        {"unless a positive minimum height", {{"hugy", false}, {"miny", 10}}, 0.5, -1, 0.5},
        {"just over half a point", {{"hugy", false}}, 0.6, -1, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scroll = makeScroll(c.flex, {200, c.documentHeight});
        if (c.specifiedHeight >= 0)
            scroll->setSpecifiedSize(CGSizeMake(-1, c.specifiedHeight));
        EXPECT_DOUBLE_EQ(scroll->preferredHeight(), c.preferred);
        EXPECT_DOUBLE_EQ(scroll->contentHeightForWidth(999), c.preferred);
    }
}

TEST(QXListScrollView, HuggingItsListItShowsAtMostThePreferredViewportAndScrollsTheRest)
{
    ListWorld world;
    struct Case {
        const char* name;
        CGFloat documentHeight;   // At the start,
        CGFloat viewport;         // then the preferred viewport asked for,
        CGFloat laterHeight;      // then the document's height after its rows changed.
        CGFloat shown;
    };
    // What shows is the smaller of the asked viewport and the document's later height: 720 under
    // 230 shows 230, and when the document falls to 80 it shows 80. A viewport of 0 is a real
    // limit, not a sign that none was set.
    const std::vector<Case> cases = {
        {"fewer rows: their height", 100, 230, 100, 100},
        {"more rows: the viewport", 720, 230, 720, 230},
        {"rows added past the viewport", 100, 230, 720, 230},
        {"rows removed below it", 720, 230, 80, 80},
        {"a viewport of none shows none", 720, 0, 720, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scroll = makeScroll({}, {200, c.documentHeight});
        EXPECT_TRUE(scroll->setPreferredViewportHeight(c.viewport));
        // Resizing the document is enough: no layout pass or explicit follow is asked for before
        // the specified height is read back.
        scroll->documentView()->setFrameSize(CGSizeMake(200, c.laterHeight));
        EXPECT_EQ(scroll->preferredViewportHeight(), c.viewport) << "the most it shows, whatever it hugs";
        EXPECT_DOUBLE_EQ(scroll->preferredHeight(), c.shown);
        EXPECT_DOUBLE_EQ(scroll->vlSpecifiedSize().height, c.shown);
        EXPECT_DOUBLE_EQ(scroll->visibleDocumentHeight(), c.shown);
    }
}

TEST(QXListScrollView, FollowsOnlyMovesOfMoreThanHalfAPointThatLeaveItsHeightBehind)
{
    ListWorld world;
    auto scroll = makeScroll({{"hugy", false}}, {200, 100});
    auto document = scroll->documentView();
    scroll->followDocumentHeight();
    EXPECT_EQ(scroll->lastLiveDocumentHeight(), 100);
    EXPECT_EQ(scroll->followCount(), 1);   // 100 is well off the 300 it stands at.

    document->setFrameSize(CGSizeMake(200, 100.5));   // Half a point: nothing.
    EXPECT_EQ(scroll->lastLiveDocumentHeight(), 100);
    EXPECT_EQ(scroll->followCount(), 1);

    // Puts the scroll view at 150 so that the next change passes one threshold and stops at the
    // other: 100 to 150.2 is a move well over half a point and is recorded, but the preference of
    // 150.2 is within half a point of 150, so no follow is counted.
    scroll->setFrameSize(CGSizeMake(200, 150));
    document->setFrameSize(CGSizeMake(200, 150.2));   // Moved, but the preference is where it stands.
    EXPECT_DOUBLE_EQ(scroll->lastLiveDocumentHeight(), 150.2);
    EXPECT_EQ(scroll->followCount(), 1);

    document->setFrameSize(CGSizeMake(200, 40));
    EXPECT_EQ(scroll->followCount(), 2);

    // Growing with its container, it never follows its content.
    auto growing = makeScroll({{"hugy", false}, {"grow", 1}}, {200, 100});
    growing->documentView()->setFrameSize(CGSizeMake(200, 20));
    growing->rowsDidChangeFrames();
    EXPECT_EQ(growing->followCount(), 0);
    // -1 stands for no height taken yet; with grow set, neither the resize nor the direct call
    // records one.
    EXPECT_EQ(growing->lastLiveDocumentHeight(), -1);

    // Hugging, it takes the document's height as its specified one.
    auto hugging = makeScroll({}, {200, 100});
    hugging->documentView()->setFrameSize(CGSizeMake(200, 80));
    EXPECT_EQ(hugging->vlSpecifiedSize().height, 80);
    EXPECT_EQ(hugging->followCount(), 0);
}

TEST(QXListScrollView, RowFrameChangesInOneAnimationFrameGiveOneFollowAfterIt)
{
    ListWorld world;
    auto scroll = makeScroll({{"hugy", false}}, {200, 100});
    ASSERT_TRUE(animationTickHookInstalled());
    auto document = scroll->documentView();
    auto work = std::make_shared<FrameWork>();
    int duringFrame = -1;
    // `scroll` and `document` are captured by reference, so reassigning them further down points
    // the same closure at the second scroll view. The heights lie 10 points apart, so each is
    // worth a follow by itself.
    auto changeThrice = [&] {
        for (CGFloat height : {50, 60, 70}) {
            document->setFrameSize(CGSizeMake(200, height));
            scroll->rowsDidChangeFrames();
        }
        duringFrame = scroll->followCount();
    };
    work->work = changeThrice;
    QXAnimationDriver::driver()->startAnimatingObject(work);
    world.world.advance(kFrame);
    EXPECT_EQ(duringFrame, 0);
    EXPECT_EQ(scroll->followCount(), 1);
    EXPECT_EQ(scroll->lastLiveDocumentHeight(), 70);
    EXPECT_FALSE(scroll->isFollowingRows());

    // Without the driver's frame step nothing waits: each change follows at once.
    auto& slot = QXAnimationDriver::animateCallback();
    // The callback slot outlives this test, so it is made present again and the hook reinstalled
    // at the end; otherwise later tests would run without coalescing.
    slot.setMissing(true);
    auto other = makeScroll({{"hugy", false}}, {200, 100});
    document = other->documentView();
    scroll = other;
    work->work = changeThrice;
    world.world.advance(kFrame);
    // Resize and rowsDidChangeFrames for one height make one follow together, which is why three
    // heights give 3 and not 6.
    EXPECT_EQ(duringFrame, 3);
    slot.setMissing(false);
    installAnimationTickHook();
    QXAnimationDriver::driver()->stopAnimatingObject(work.get());
}

TEST(QXListScrollView, AFollowStopsTheWindowsGlideAndStartsThePopoversContentFollow)
{
    ListWorld world;
    auto window = platform::appkit::Window::create<PopoverWindow>(CGRectMake(0, 0, 200, 400));
    auto scroll = makeScroll({{"hugy", false}}, {200, 100});
    window->contentView()->addSubview(scroll);
    EXPECT_EQ(window->contentFollowStarts(), 1);   // Moving to the window follows.
    // Starts an animated frame change, so there is a motion for the follow to stop. The clock is
    // not advanced after this, so the motion cannot have come to rest by itself when it is found
    // still below.
    window->setFrameTarget(CGRectMake(0, 0, 200, 500), true);
    ASSERT_TRUE(window->motionIfExists() && window->motionIfExists()->moving());
    scroll->documentView()->setFrameSize(CGSizeMake(200, 60));
    EXPECT_FALSE(window->motionIfExists()->moving());
    EXPECT_EQ(window->contentFollowStarts(), 2);
    EXPECT_TRUE(window->isFollowingContent());
    window->followDidSettle();
}

TEST(QXListScrollView, PassesTheWheelOnWhileRowsMoveAndTheWholeListShows)
{
    ListWorld world;
    auto outer = std::make_shared<WheelRecorder>();
    auto scroll = QXListScrollView::create(CGRectMake(0, 0, 200, 300));
    scroll->contentView()->setFlipped(true);
    outer->addSubview(scroll);
    auto list = listtesting::makeList(listtesting::listInfo({{"qxItemHeight", 50}}));
    scroll->setDocumentView(list);
    (void)scroll->vlSetInfo(scrollInfo({{"hugy", false}}));
    list->setItems(listtesting::rows(4));   // 200 points in a 300-point viewport.
    ASSERT_EQ(scroll->documentHeight(), 200);

    auto& motion = list->vlHelper().motion();
    // Seeding gives the motion the list's present frame, and a target one point off keeps it
    // moving as long as the clock stands still. Moving rows, together with 200 points of rows in a
    // viewport of 300, are the condition under which the wheel is handed to the enclosing view.
    motion.seedFrame(list->frame());
    motion.setTargetFrame(CGRectOffset(list->frame(), 0, 1), QXMotion::kFrameChannels);
    ASSERT_TRUE(motion.moving());
    EXPECT_TRUE(scroll->passesWheelWhileRowsMove());
    scroll->scrollWheel(wheel(0, -10));
    ASSERT_EQ(outer->heard.size(), 1u);
    const CGFloat before = scroll->contentView()->bounds().origin.y;
    scroll->superScrollWheel(wheel(0, -10));   // Dropped.
    EXPECT_EQ(scroll->contentView()->bounds().origin.y, before);

    // Taller than the viewport by more than half a point: the list scrolls again.
    list->setItems(listtesting::rows(7));
    list->setFrameSize(CGSizeMake(200, 350));
    ASSERT_GT(scroll->documentHeight(), 300.5);
    // The motion is given a new target so that the false below comes from the height, 350 against
    // 300, and not from rows at rest.
    motion.setTargetFrame(CGRectOffset(list->frame(), 0, 2), QXMotion::kFrameChannels);
    EXPECT_FALSE(scroll->passesWheelWhileRowsMove());
    scroll->scrollWheel(wheel(0, -10));
    EXPECT_EQ(outer->heard.size(), 1u);
    EXPECT_GT(scroll->contentView()->bounds().origin.y, before);
    motion.cancel();
}

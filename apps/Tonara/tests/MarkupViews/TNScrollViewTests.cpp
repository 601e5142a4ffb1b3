// TNScrollViewTests: when the overlay scroller shows, fades and widens, where the scrollers sit, where the markup
// scroll view bounces, and what the scroll views' category changes.
#include "TNScrollView.h"

#include <chrono>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/AppKit/MouseLocationHook.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/testing/ScratchFolder.h"
#include "platform/QuartzCore/Layer.h"

#include "AppActivity.h"
#include "MWAppThemeCenter.h"
#include "ModifierFlagMonitor.h"
#include "QXInfo.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::ScrollerStyle;
using platform::appkit::ScrollView;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using Elasticity = platform::appkit::ScrollView::Elasticity;

namespace {

// One key serves two separate hooks, the standard defaults and the mouse location. Each install
// has to be matched by a restore with the same key on the same hook.
constexpr const char* kPointerKey = "TNScrollViewTests";

// Standard defaults of the test's own, so that a test running beside it in another process cannot change the
// system setting it reads.
class PrivateStandardDefaults {
public:
    // The hook ignores the previous defaults and returns the suite stored in the scratch folder.
    // The lambda holds its own shared pointer, so the suite lives at least as long as the hook.
    PrivateStandardDefaults()
    {
        m_defaults = platform::defaults::UserDefaults::suite("TNScrollViewTests", m_folder.path());
        (void)platform::defaults::standardUserDefaultsHook().install(kPointerKey, [defaults = m_defaults](const auto&) { return defaults; });
    }
    ~PrivateStandardDefaults() { platform::defaults::standardUserDefaultsHook().restore(kPointerKey); }

private:
    // Declared before the defaults because the constructor needs its path. Members are destroyed
    // in reverse order, so the folder also outlasts this object's pointer to the suite.
    platform::foundation::testing::ScratchFolder m_folder {"scroll-defaults"};
    std::shared_ptr<platform::defaults::UserDefaults> m_defaults;
};

// A key window holding a 100 × 200 markup scroll view with an overlay scroller, the pointer far away.
class OverlayScroller : public ::testing::Test {
protected:
    // The category's exchanges, the pointer hook and the cleared setting come before any view is
    // created, so the scroller meets the test's conditions from its first update. The pointer hook
    // reads the member at every call, so a test moves the mouse by assigning to pointer.
    void SetUp() override
    {
        TNScrollExchanges::vlDoSwizzle();
        (void)platform::appkit::mouseLocationHook().install(kPointerKey, [this](const auto&) { return pointer; });
        (void)platform::defaults::standardUserDefaults()->removeObject(TNOverlayScroller::kShowScrollBarsKey);
        window = Window::create(CGRectMake(0, 0, 300, 300));
        scroll = TNQXScrollView::create(CGRectMake(0, 0, 100, 200));
        window->contentView()->addSubview(scroll);
        scroller = TNOverlayScroller::create();
        scroll->setVerticalScroller(scroller);
        window->makeKeyAndOrderFront();
    }
    // Undoes the process-wide changes: the modifier flags, the stored setting, the pointer hook
    // and the exchanges. The private defaults are still installed here, since members are
    // destroyed after TearDown, so the removal touches the test's own suite. Draining the world
    // last runs leftover delayed work while the fixture's objects still exist.
    void TearDown() override
    {
        window->close();
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        (void)platform::defaults::standardUserDefaults()->removeObject(TNOverlayScroller::kShowScrollBarsKey);
        platform::appkit::mouseLocationHook().restore(kPointerKey);
        TNScrollExchanges::restoreForTesting();
        world.runUntilIdle();
    }

    // Creates the document on the first call and resizes it afterwards, so one test can go through
    // several heights. The width stays at the scroll view's 100 points, which leaves the vertical
    // axis as the one that can overflow. The explicit reflect and knob update make the scroller
    // look at the new size at once.
    void setDocumentHeight(CGFloat height)
    {
        if (!scroll->documentView())
            scroll->setDocumentView(View::create(CGRectMake(0, 0, 100, height)));
        else
            scroll->documentView()->setFrameSize(CGSizeMake(100, height));
        scroll->reflectScrolledClipView();
        scroller->updateKnob(false);
    }
    // Shown, and settled: the recheck has run.
    void show()
    {
        // 600 points in a 200-point view overflow clearly, and 200 ms is longer than the show
        // delay, which the first test places above 170 ms and at most 180 ms.
        setDocumentHeight(600);
        world.advance(200ms);
        // A failed ASSERT in a helper returns from the helper alone, so the calling test would
        // carry on after it.
        ASSERT_TRUE(scroller->contentOverflowingViewport());
    }

    // First among the members, so the private defaults are installed before the world and the
    // views exist and are removed after them.
    PrivateStandardDefaults privateDefaults;
    platform::testing::World world;
    CGPoint pointer {-1000, -1000};
    std::shared_ptr<Window> window;
    std::shared_ptr<TNQXScrollView> scroll;
    std::shared_ptr<TNOverlayScroller> scroller;
};

TEST_F(OverlayScroller, ShowsOnlyAfterTheOverflowHasLasted)
{
    setDocumentHeight(600);
    EXPECT_TRUE(scroller->hasPendingStabilityRecheck());
    world.advance(170ms);
    EXPECT_FALSE(scroller->contentOverflowingViewport()) << "not before the show delay";
    // 150 points fit in the 200-point view, so the overflow ends before its delay has run out. The
    // second that follows would expose a recheck that still showed the scroller.
    setDocumentHeight(150);
    world.advance(1s);
    EXPECT_FALSE(scroller->contentOverflowingViewport()) << "an overflow shorter than the delay never shows";
    EXPECT_EQ(scroller->alphaValue(), 0);

    // A new overflow waits the full delay again. The 170 ms spent earlier do not count, and the
    // scroller is up 180 ms after this call.
    setDocumentHeight(600);
    world.advance(180ms);
    EXPECT_TRUE(scroller->contentOverflowingViewport());
    EXPECT_EQ(scroller->alphaValue(), 1);
    EXPECT_FALSE(scroller->hasPendingStabilityRecheck());
}

TEST_F(OverlayScroller, OverflowNeedsMoreThanOnePoint)
{
    struct Row {
        CGFloat document;
        bool shows;
    };
    // The view is 200 points high: 201 is over by exactly 1 and stays hidden, 201.5 is over by 1.5
    // and shows. The rows share one scroller, so the last one also checks that it goes back when
    // the document fits again.
    const Row rows[] = {{201, false}, {201.5, true}, {200, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.document);
        setDocumentHeight(row.document);
        world.advance(200ms);
        EXPECT_EQ(scroller->contentOverflowingViewport(), row.shows);
    }
}

TEST_F(OverlayScroller, FadesAfterTheDelayUnlessTheSettingIsAlways)
{
    // duration is the expected fade length in seconds, taken from the scroller's own constants, so
    // the time steps below follow a change to those constants.
    struct Row {
        const char* name;
        std::optional<std::string> setting;
        uint64_t modifiers;
        double duration;   // 0: never fades
    };
    // Shift held by itself selects the slow fade, and adding Option brings the normal one back.
    // The three settings other than "Always" fade alike.
    const Row rows[] = {
        {"unset", std::nullopt, 0, TNOverlayScroller::kFadeOutDuration},
        {"Automatic", "Automatic", 0, TNOverlayScroller::kFadeOutDuration},
        {"WhenScrolling", "WhenScrolling", 0, TNOverlayScroller::kFadeOutDuration},
        {"Shift alone held", std::nullopt, platform::appkit::kEventModifierFlagShift, TNOverlayScroller::kSlowFadeOutDuration},
        {"Shift with Option", std::nullopt, platform::appkit::kEventModifierFlagShift | platform::appkit::kEventModifierFlagOption,
            TNOverlayScroller::kFadeOutDuration},
        {"Always", "Always", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setting)
            ASSERT_TRUE(platform::defaults::standardUserDefaults()->setObject(TNOverlayScroller::kShowScrollBarsKey, Value(*row.setting)));
        else
            (void)platform::defaults::standardUserDefaults()->removeObject(TNOverlayScroller::kShowScrollBarsKey);
        ModifierFlagMonitor::shared().modifiersPressed.set(row.modifiers);
        // A document of 100 points fits, which ends the previous row's overflow. Each row then
        // goes through the whole sequence of showing, waiting and fading under its own setting and
        // modifiers.
        setDocumentHeight(100);
        world.advance(1s);
        show();
        // The recheck's knob update scheduled the fade.
        world.advance(1490ms);
        EXPECT_EQ(scroller->alphaValue(), 1) << "still fully shown before the delay";
        if (row.duration == 0) {
            // Twenty more seconds would outlast the delay and bring a fade if one had been
            // scheduled. The row then skips the fade checks, which need a duration above zero.
            world.advance(20s);
            EXPECT_EQ(scroller->alphaValue(), 1) << "never fades";
            continue;
        }
        // The 10 ms complete 1500 ms since show() returned, and half the duration on top lands in
        // the middle of the fade, where alpha is strictly between 0 and 1. The later step adds the
        // other half plus 0.1 s, which goes past the end.
        world.advance(10ms + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(row.duration / 2)));
        EXPECT_GT(scroller->alphaValue(), 0) << "fading";
        EXPECT_LT(scroller->alphaValue(), 1) << "fading";
        world.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(row.duration / 2 + 0.1)));
        EXPECT_EQ(scroller->alphaValue(), 0);
    }
}

TEST_F(OverlayScroller, KnobWidensUnderThePointerAndStaysWideThroughADrag)
{
    show();
    const Event moved = Event::mouseEvent(EventType::MouseMoved, CGPointMake(95, 100), 0, 1, window->windowNumber(), 0, 0);
    EXPECT_EQ(scroller->knobLayer()->frame().size.width, TNOverlayScroller::kKnobThickness - 2);
    // The handler is called directly, with no event stream involved. It widens the knob and
    // cancels the pending fade, so the ten seconds below leave alpha at 1.
    scroller->mouseEntered(moved);
    EXPECT_TRUE(scroller->isMouseInside());
    EXPECT_EQ(scroller->knobLayer()->frame().size.width, TNOverlayScroller::kHoverKnobThickness - 2);
    EXPECT_EQ(platform::appkit::DelayedPerform::pendingCount(scroller.get(), "fadeOut"), 0) << "no fade under the pointer";
    world.advance(10s);
    EXPECT_EQ(scroller->alphaValue(), 1);

    // A drag that leaves the strip: the exit arrives while the knob is tracked.
    struct LeavingScroller : TNOverlayScroller {
        bool left = false;
        CGFloat widthAfterExit = 0;
        void setDoubleValue(double value) override
        {
            // The base class goes first, so the recorded width belongs to a knob that has already
            // taken the new value.
            TNOverlayScroller::setDoubleValue(value);
            if (isDragging() && !left) {
                left = true;
                mouseExited(Event::mouseEvent(EventType::MouseMoved, CGPointMake(20, 100), 0, 2, 0, 0, 0));
                widthAfterExit = knobLayer()->frame().size.width;
            }
        }
    };
    // make_shared builds the local subclass, which TNOverlayScroller::create() would not, so the
    // backing layer is adopted by hand before the scroller is used.
    auto leaving = std::make_shared<LeavingScroller>();
    leaving->adoptBackingLayer();
    scroll->setVerticalScroller(leaving);
    show();
    leaving->mouseEntered(moved);
    auto& application = platform::appkit::Application::shared();
    // The knob's centre is converted to window coordinates, which the mouse events below carry.
    const CGPoint knob = leaving->convertPointToView(
        CGPointMake(CGRectGetMidX(leaving->rectForPart(platform::appkit::ScrollerPart::Knob)),
            CGRectGetMidY(leaving->rectForPart(platform::appkit::ScrollerPart::Knob))), nullptr);
    // Up, towards the document's top: an unflipped document shows its bottom first.
    application.postEvent(Event::mouseEvent(EventType::LeftMouseDragged, CGPointMake(20, knob.y + 30), 0, 3, window->windowNumber(), 1, 1));
    application.postEvent(Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(20, knob.y + 30), 0, 4, window->windowNumber(), 1, 0));
    // The drag and the release are queued before this call because mouseDown tracks the knob until
    // the button goes up, and nothing else here could post them meanwhile. Both lie at x 20, well
    // outside the strip at the right edge.
    leaving->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, knob, 0, 2, window->windowNumber(), 1, 1));
    EXPECT_TRUE(leaving->left) << "the drag moved the knob";
    EXPECT_EQ(leaving->widthAfterExit, TNOverlayScroller::kHoverKnobThickness - 2) << "wide through the drag";
    EXPECT_FALSE(leaving->isDragging());
    EXPECT_FALSE(leaving->isMouseInside()) << "the pointer is away once the drag ends";
    // The exit came while the knob was held wide, so the width is read after an update made with
    // the drag over.
    leaving->updateKnob(false);
    EXPECT_EQ(leaving->knobLayer()->frame().size.width, TNOverlayScroller::kKnobThickness - 2) << "narrow again";
    // The unflipped document starts at its bottom with origin 0, so dragging the knob up gives a
    // positive origin.
    EXPECT_GT(scroll->contentView()->bounds().origin.y, 0) << "the drag scrolled";
}

TEST_F(OverlayScroller, KnobIsTheAccentInTheKeyWindowAndGreyElsewhere)
{
    MWAppThemeCenter::sharedCenter().reset();
    const auto accent = platform::graphics::Color::sRGB(0.8, 0.2, 0.1, 1);
    // Both modes get the same accent, so the expected colour does not depend on the appearance the
    // test runs under.
    MWAppThemeCenter::sharedCenter().setLightModeAccent(accent);
    MWAppThemeCenter::sharedCenter().setDarkModeAccent(accent);
    show();
    EXPECT_EQ(scroller->knobLayer()->backgroundColor(),
        AppActivity::shared()->currentAccentColor().withAlpha(TNOverlayScroller::kKeyKnobAlpha));
    auto other = Window::create(CGRectMake(400, 0, 100, 100));
    other->makeKeyAndOrderFront();
    // Asks for the colour again now that another window is key; the scroller's own window is still
    // open but no longer key.
    scroller->updateKnob(false);
    EXPECT_EQ(scroller->knobLayer()->backgroundColor(), platform::graphics::Color::sRGB(0.5, 0.5, 0.5, 0.25));
    other->close();
    // The theme centre is shared, so the accents set here would otherwise reach later tests.
    MWAppThemeCenter::sharedCenter().reset();
}

TEST_F(OverlayScroller, NarrowFrameGrowsAwayFromItsEdge)
{
    // The frame is 10 wide and the strip needs 12. The right edge stays at 90 + 10 = 100, so x
    // moves back to 100 - 12 = 88.
    scroller->setFrame(CGRectMake(90, 0, 10, 100));
    EXPECT_EQ(scroller->frame().origin.x, 88);
    EXPECT_EQ(scroller->frame().size.width, 12);

    auto bar = TNOverlayScroller::create();
    scroll->setHorizontalScroller(bar);
    bar->setFrame(CGRectMake(0, 0, 80, 8));
    EXPECT_EQ(bar->frame().origin.y, 0) << "unflipped: grows upwards from the bottom edge";
    EXPECT_EQ(bar->frame().size.height, 12);
    scroll->setFlipped(true);
    // In a flipped view the bottom edge is the larger y: 192 + 8 = 200 is kept, which puts the
    // 12-point bar at 188. In the unflipped case above the bottom edge is y 0 and the origin does
    // not move.
    bar->setFrame(CGRectMake(0, 192, 80, 8));
    EXPECT_EQ(bar->frame().origin.y, 188) << "flipped: grows upwards from the bottom edge";
    EXPECT_EQ(bar->frame().size.height, 12);
}

TEST_F(OverlayScroller, StripTakesHitsOnlyWhileThePointerIsOverItOrDragging)
{
    show();
    const CGPoint inStrip = CGPointMake(95, 100);   // the scroll view's coordinates, the scroller's superview
    // With the pointer far away the scroller gives the platform's own answer for the point,
    // obtained here through the hook for comparison.
    EXPECT_EQ(scroller->hitTest(inStrip), View::hitTestHook()(*scroller, inStrip));
    // Places the pointer at the middle of the 12-point strip and converts it from the scroller to
    // the window and on to the screen, the space the mouse hook reports in.
    pointer = window->convertPointToScreen(scroller->convertPointToView(CGPointMake(6, 100), nullptr));
    // No mouse event is sent. Updating the tracking areas is what makes the scroller read the
    // pointer's location and find that it is inside.
    scroller->updateTrackingAreas();
    ASSERT_TRUE(scroller->isMouseInside()) << "the pointer's location read outside the event stream";
    EXPECT_EQ(scroller->hitTest(inStrip), scroller);
    // x 20 is far left of the strip, which begins at 88, so the scroller does not take this hit
    // even with the pointer inside.
    EXPECT_NE(scroller->hitTest(CGPointMake(20, 100)), scroller) << "outside the strip";
    ASSERT_EQ(scroller->trackingAreas().size(), 1u);
    EXPECT_EQ(scroller->trackingAreas().front().options, 0x81u);
    scroller->updateTrackingAreas();
    EXPECT_EQ(scroller->trackingAreas().size(), 1u) << "the area is replaced, not added to";
}

TEST(TNQXScrollView, IndicatorInsetsPlaceTheScrollers)
{
    struct Row {
        bool flipped;
        CGRect vertical;
        CGRect horizontal;
    };
    // The view is 100 by 200 with insets of 10 top, 20 bottom, 5 left and 7 right. The vertical
    // scroller is 200 - 10 - 20 = 170 high at x 100 - 12 = 88, so the right inset does not shift
    // it. Its y is the bottom inset when unflipped and the top inset when flipped. The horizontal
    // one starts at 5 and is 100 - 5 - 7 = 88 wide.
    const Row rows[] = {
        {false, CGRectMake(88, 20, 12, 170), CGRectMake(5, 0, 88, 12)},
        {true, CGRectMake(88, 10, 12, 170), CGRectMake(5, 0, 88, 12)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flipped);
        auto scroll = TNQXScrollView::create(CGRectMake(0, 0, 100, 200));
        scroll->setFlipped(row.flipped);
        scroll->setVerticalScroller(TNOverlayScroller::create());
        scroll->setHorizontalScroller(TNOverlayScroller::create());
        auto info = QXInfo::infoWithDictionary(Value(Dictionary {
            {"qxScrollIndicatorInsets", Value(Dictionary {{"t", Value(10)}, {"b", Value(20)}, {"l", Value(5)}, {"r", Value(7)}})}}));
        ASSERT_TRUE(scroll->vlSetInfo(info));
        scroll->tile();
        EXPECT_TRUE(CGRectEqualToRect(scroll->verticalScroller()->frame(), row.vertical));
        EXPECT_TRUE(CGRectEqualToRect(scroll->horizontalScroller()->frame(), row.horizontal));
        // The insets move the scrollers alone: the clip keeps the full 100 by 200, and neither
        // view adds automatic insets of its own.
        EXPECT_TRUE(CGRectEqualToRect(scroll->contentView()->frame(), CGRectMake(0, 0, 100, 200))) << "the clip fills the view";
        EXPECT_FALSE(scroll->automaticallyAdjustsContentInsets());
        EXPECT_FALSE(scroll->contentView()->automaticallyAdjustsContentInsets());
    }
}

TEST(TNQXScrollView, BouncesOnlyAlongOverflowingAxes)
{
    struct Row {
        const char* name;
        bool disabled;
        CGSize view;
        CGSize document;
        Elasticity vertical;
        Elasticity horizontal;
    };
    // An axis bounces when the document is more than one point longer than the view, so 101 in 100
    // does not bounce and 300 in 100 does. The last row overflows by 299 points but stays still
    // because the view is just one point high.
    const Row rows[] = {
        {"fits", false, {100, 100}, {100, 100}, Elasticity::None, Elasticity::None},
        {"taller", false, {100, 100}, {100, 300}, Elasticity::Automatic, Elasticity::None},
        {"wider", false, {100, 100}, {300, 100}, Elasticity::None, Elasticity::Automatic},
        {"one point over", false, {100, 100}, {100, 101}, Elasticity::None, Elasticity::None},
        {"bounce disabled", true, {100, 100}, {300, 300}, Elasticity::None, Elasticity::None},
        {"no visible height", false, {100, 1}, {100, 300}, Elasticity::None, Elasticity::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto scroll = TNQXScrollView::create(CGRectMake(0, 0, row.view.width, row.view.height));
        auto document = View::create(CGRectMake(0, 0, row.document.width, row.document.height));
        scroll->setDocumentView(document);
        // The placement makes the document as wide as the clip; a wider one keeps its width here.
        ASSERT_TRUE(scroll->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary {{"qxScrollBounceDisabled", Value(row.disabled)}}))));
        // Gives the document the row's size back after vlSetInfo. Without it the "wider" row would
        // no longer overflow sideways.
        document->setFrameSize(row.document);
        scroll->updateElasticity();
        EXPECT_EQ(scroll->verticalScrollElasticity(), row.vertical);
        EXPECT_EQ(scroll->horizontalScrollElasticity(), row.horizontal);
    }
}

TEST(TNQXScrollView, RemembersWhenTheClipLastMoved)
{
    platform::testing::World world;
    auto scroll = TNQXScrollView::create(CGRectMake(0, 0, 100, 100));
    scroll->setDocumentView(View::create(CGRectMake(0, 0, 100, 400)));
    const double before = scroll->lastScrollTime();
    // Lets time pass first, so that a time recorded by mistake in the next call would differ from
    // before.
    world.advance(1s);
    scroll->reflectScrolledClipView();
    EXPECT_EQ(scroll->lastScrollTime(), before) << "no move, no new time";
    // Moves the clip by 50 points. The reflect call after it sees the new origin and records a
    // time, which is already a second later than before.
    scroll->contentView()->scrollToPoint(CGPointMake(0, 50));
    scroll->reflectScrolledClipView();
    EXPECT_GT(scroll->lastScrollTime(), before);
}

// The exchanges act on the platform's class for the whole process, so they are installed for each
// test of this fixture and taken out again afterwards.
class ScrollExchanges : public ::testing::Test {
protected:
    void SetUp() override { TNScrollExchanges::vlDoSwizzle(); }
    void TearDown() override { TNScrollExchanges::restoreForTesting(); }
};

TEST_F(ScrollExchanges, EveryStyleRequestEndsOverlay)
{
    auto plain = ScrollView::create(CGRectMake(0, 0, 100, 100));
    auto markup = TNQXScrollView::create(CGRectMake(0, 0, 100, 100));
    for (const auto& scroll : std::vector<std::shared_ptr<ScrollView>> {plain, markup}) {
        // The empty optional is tried as well, so a request that names no style also has to end in
        // overlay.
        for (auto style : {std::optional(ScrollerStyle::Legacy), std::optional(ScrollerStyle::Overlay), std::optional<ScrollerStyle>()}) {
            scroll->setScrollerStyle(style);
            EXPECT_EQ(scroll->scrollerStyle(), ScrollerStyle::Overlay) << scroll->className();
        }
    }
    // Taken out in the middle of the test to show that the markup class keeps to overlay without
    // the exchanges. TearDown calls the same function again, so it has to tolerate a second call.
    TNScrollExchanges::restoreForTesting();
    markup->setScrollerStyle(ScrollerStyle::Legacy);
    EXPECT_EQ(markup->scrollerStyle(), ScrollerStyle::Overlay) << "the markup scroll view is overlay on its own";
}

TEST_F(ScrollExchanges, FlashDrivesOurScrollersAndThePlatformsOthers)
{
    // Declared before the world, as in the fixture above. The fresh suite holds no scroll bar
    // setting, so the scroller is free to fade.
    PrivateStandardDefaults privateDefaults;
    platform::testing::World world;
    auto plain = ScrollView::create(CGRectMake(0, 0, 100, 100));
    plain->setHasVerticalScroller(true);
    plain->flashScrollers();
    EXPECT_EQ(plain->flashCount(), 1) << "the platform's flash";

    auto markup = TNQXScrollView::create(CGRectMake(0, 0, 100, 100));
    auto scroller = TNOverlayScroller::create();
    markup->setVerticalScroller(scroller);
    markup->setDocumentView(View::create(CGRectMake(0, 0, 100, 400)));
    // The first step passes the show delay, and the five seconds after it cover the wait and the
    // whole fade. The flash then starts from a hidden scroller.
    world.advance(200ms);
    world.advance(5s);
    ASSERT_EQ(scroller->alphaValue(), 0) << "faded";
    markup->flashScrollers();
    EXPECT_EQ(markup->flashCount(), 0) << "not the platform's flash";
    // The flash goes through the scroller's knob update, so the same 200 ms as in show() is
    // allowed before alpha is read.
    world.advance(200ms);
    EXPECT_EQ(scroller->alphaValue(), 1) << "shown again by its own knob update";
    // Runs the fade scheduled by the flash while the scroller and its scroll view still exist.
    world.runUntilIdle();
}

TEST_F(ScrollExchanges, WheelEventsAreTimedAndReachTheScrollView)
{
    auto markup = TNQXScrollView::create(CGRectMake(0, 0, 100, 100));
    markup->setDocumentView(View::create(CGRectMake(0, 0, 100, 400)));
    auto plain = ScrollView::create(CGRectMake(0, 0, 100, 100));
    plain->setDocumentView(View::create(CGRectMake(0, 0, 100, 400)));
    for (const auto& scroll : std::vector<std::shared_ptr<ScrollView>> {markup, plain}) {
        SCOPED_TRACE(scroll->className());
        Event wheel = Event::scrollEvent(CGPointMake(50, 50), 0, 0, 3, false, platform::appkit::kEventPhaseNone);
        // A fixed timestamp makes the settling checks independent of the clock.
        wheel.timestamp = 10;
        const CGFloat before = scroll->contentView()->bounds().origin.y;
        scroll->scrollWheel(wheel);
        EXPECT_NE(scroll->contentView()->bounds().origin.y, before) << "scrolled";
        EXPECT_EQ(lastScrollWheelTime(), 10);
        Event later = wheel;
        // 0.2 s after the wheel event scrolling still counts as going on, and 0.31 s after it
        // counts as settled, so the limit lies between the two.
        later.timestamp = 10.2;
        EXPECT_FALSE(scrollHasSettled(later));
        later.timestamp = 10.31;
        EXPECT_TRUE(scrollHasSettled(later));
    }
}

} // namespace

namespace {

// A plain TEST without the ScrollExchanges fixture, so the category is not installed and the
// return to overlay has to come from the scroller itself.
TEST(TNOverlayScrollerStyle, AChangeOfTheSystemsPreferredStyleBringsItsScrollViewBackToOverlay)
{
    auto scroll = ScrollView::create(CGRectMake(0, 0, 100, 100));
    auto scroller = TNOverlayScroller::create();
    scroll->setVerticalScroller(scroller);
    scroll->setScrollerStyle(ScrollerStyle::Legacy);
    ASSERT_EQ(scroll->scrollerStyle(), ScrollerStyle::Legacy) << "without the category a request stands";
    const ScrollerStyle before = platform::appkit::Scroller::preferredScrollerStyle();
    // Switches to whichever style is not the current one, so the preference really changes
    // whatever the machine's setting is.
    platform::appkit::Scroller::setPreferredScrollerStyle(before == ScrollerStyle::Legacy ? ScrollerStyle::Overlay : ScrollerStyle::Legacy);
    EXPECT_EQ(scroll->scrollerStyle(), ScrollerStyle::Overlay);
    // The style change must not leave extra layers behind or drop the knob.
    EXPECT_EQ(scroller->layer()->sublayers().size(), 1u) << "the knob alone";
    // The preferred style is kept on the Scroller class and shared by the process, so the earlier
    // value is put back.
    platform::appkit::Scroller::setPreferredScrollerStyle(before);
}

} // namespace

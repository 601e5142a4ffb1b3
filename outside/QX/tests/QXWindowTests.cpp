// QXWindowTests: the window motion carrying the frame to a target, content fits on one axis keeping the top
// edge, restored content sizes, the window's styles and a theme change redrawing the content.
#include "QXWindow.h"

#include <chrono>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/WindowServerScene.h"

#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXInfo.h"
#include "QXPopover.h"
#include "QXView.h"
#include "QXWindowController.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One frame at 60 per second, 1/60 s being 16666.67 microseconds, rounded up so that an advance by
// it covers the whole frame. It matches the rate of the scene's screen.
constexpr auto kFrame = std::chrono::microseconds(16667);

// A titled window of content 100×20 at (50, 300), whose content is a column holding one view of 80×50.
class Fitting : public ::testing::Test {
protected:
    Fitting()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(
            std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // The column's own info holds one child of fixed size, so the content asks for 80×50 while
        // the window gives it 100×20. Both axes therefore have something to fit.
        auto made = vlObjectFromInfo<QXView>(
            QXInfo::infoWithDictionary(Value(Dictionary {{"qxChildren",
                Array {Value(Dictionary {{"qxFlex", Dictionary {{"sizex", 80}, {"sizey", 50}}}})}}})),
            "QXView");
        platform::check(made.ok(), "content");
        content = made.value();
        window->setContentView(content);
    }
    ~Fitting() override
    {
        // Some tests end while the window is still gliding. An unanimated target equal to the
        // present frame stops that motion, and one more frame lets it settle before the screen
        // scene is taken away.
        window->setFrameTarget(window->frame(), false);
        world.advance(kFrame);
        platform::appkit::Screen::setScene(nullptr);
    }
    // Worked out from the frame at each call, so it follows the window and leaves out the title
    // bar; the sizes in the tests are content sizes.
    CGRect contentRect() const { return window->contentRectForFrameRect(window->frame()); }

    // Declared first so that it is made before the window and destroyed after it and the content.
    platform::testing::World world;
    std::shared_ptr<QXWindow> window
        = platform::appkit::Window::create<QXWindow>(CGRectMake(50, 300, 100, 20));
    std::shared_ptr<QXView> content;
};

} // namespace

TEST_F(Fitting, TheWindowMotionCarriesTheFrameToItsTarget)
{
    const CGRect start = window->frame();
    const CGRect target = CGRectOffset(start, 200, -100);
    window->setFrameTarget(target, true);
    EXPECT_TRUE(window->animating());
    // While the window moves, the target already reads as the final frame although the frame
    // itself is still on its way.
    EXPECT_TRUE(CGRectEqualToRect(window->frameTarget(), target));
    // A single frame must leave the window strictly between both ends: a jump would reach the
    // target at once, and a motion that had not begun would still be at the start.
    world.advance(kFrame);
    EXPECT_GT(window->frame().origin.x, start.origin.x);
    EXPECT_LT(window->frame().origin.x, target.origin.x);
    world.advance(1s);
    EXPECT_FALSE(window->animating());
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), target));
    window->setFrameTarget(start, false);
    // No time is advanced before this check: an unanimated target is applied within the call.
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), start));
}

TEST_F(Fitting, AContentFitOnOneAxisKeepsTheOtherAndTheTopEdge)
{
    struct Case {
        const char* name;
        unsigned axes;
        CGSize fitted;
    };
    // Each case starts from 100×20 with content wanting 80×50, so an axis left out keeps its 100
    // or 20.
    const Case cases[] = {
        {"height", QXWindow::kFitHeight, CGSizeMake(100, 50)},
        {"width", QXWindow::kFitWidth, CGSizeMake(80, 20)},
        {"both", QXWindow::kFitWidth | QXWindow::kFitHeight, CGSizeMake(80, 50)},
    };
    const CGRect original = contentRect();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(window->requestContentFitOnAxes(row.axes, true));
        world.advance(1s);
        EXPECT_TRUE(CGSizeEqualToSize(contentRect().size, row.fitted));
        // The y axis points up, so keeping the top means moving the origin: the content's top is
        // at 300 + 20 = 320, and a fitted height of 50 puts its bottom at 270.
        EXPECT_EQ(CGRectGetMaxY(contentRect()), CGRectGetMaxY(original));
        EXPECT_EQ(contentRect().origin.x, original.origin.x);
        EXPECT_FALSE(window->requestContentFitOnAxes(row.axes, false)); // Fitted already.
        window->restoreContentSize(original.size);
        // The whole rectangle is compared, not just the size, so restoring must also bring the
        // bottom from 270 back to 300. The next case relies on starting there.
        EXPECT_TRUE(CGRectEqualToRect(contentRect(), original));
    }
    // With no axis named there is nothing to fit, so the answer is false even though the content's
    // size differs from the window's.
    EXPECT_FALSE(window->requestContentFitOnAxes(0, false));
}

TEST_F(Fitting, WhileGlidingTheContentLaysOutForTheTargetWhenAsked)
{
    const CGRect start = window->frame();
    window->setFrameTarget(CGRectMake(start.origin.x, start.origin.y, 300, start.size.height), true);
    world.advance(kFrame);
    // By default the layout follows the width the window has at this point of the glide.
    EXPECT_LT(window->contentLayoutSize().width, 300);
    window->setContentLayoutUsesTarget(true);
    // No time passes between the two reads; the flag alone switches the layout size to the
    // target's 300.
    EXPECT_EQ(window->contentLayoutSize().width, 300);
}

TEST_F(Fitting, StylesFlagsAndTheThemeChange)
{
    EXPECT_TRUE(window->windowStyles().empty());
    window->makeKeyAndOrderFront();
    EXPECT_EQ(window->windowStyles(), std::vector<std::string> {"keyWindow"});
    EXPECT_TRUE(window->shown());
    window->orderOut();
    EXPECT_FALSE(window->shown());
    EXPECT_FALSE(window->isLayerAnimationWindow());
    window->setLayerAnimationWindow(true);
    EXPECT_TRUE(window->isLayerAnimationWindow());

    auto child = content->vlChildren().front();
    // Clears the mark a new view may carry, so a mark found later comes from the theme change.
    child->setNeedsDisplay(false);
    platform::observation::NotificationCenter::defaultCenter().post(QXThemeDidChangeNotification);
    world.advance(1ms); // Heard on the main queue.
    EXPECT_TRUE(child->needsDisplay());
}

namespace {

TEST(QXWindow, HidingAttachedPopoversLeavesTornOffOnesAndForgetsClosedOnes)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 400, 300));
    auto attached = QXPopover::make();
    auto pinned = QXPopover::make();
    window->addPopover(attached);
    window->addPopover(attached);
    window->addPopover(pinned);
    {
        auto gone = QXPopover::make();
        window->addPopover(gone);
    }
    // Four calls leave two entries: the repeated one is merged, and the popover made in the inner
    // block is gone because the window does not keep its popovers alive.
    EXPECT_EQ(window->popovers().size(), 2u) << "one entry per popover, and none for one that went";
    attached->show();
    pinned->show();
    // The state is what spares this popover: both were added and shown in the same way.
    pinned->setState(QXPopover::kStatePinned);
    window->hideAttachedPopovers();
    EXPECT_FALSE(attached->isShown());
    EXPECT_TRUE(attached->closedByParent());
    EXPECT_TRUE(pinned->isShown());
    EXPECT_FALSE(pinned->closedByParent());
    // Hiding did not take the popover off the window's list; that needs this separate call.
    window->removePopover(attached);
    ASSERT_EQ(window->popovers().size(), 1u);
    EXPECT_EQ(window->popovers()[0], pinned);
    pinned->performClose(nullptr);
    attached->performClose(nullptr);
}

// A popover that counts what reaches it through the window's and the popover's members.
class CountingPopover : public QXPopover {
public:
    using QXPopover::QXPopover;
    // Counts without calling the base, so nothing is really hidden, whereas the close below is
    // counted and then passed on.
    void hideAttachedPopovers() override { ++hides; }
    void performClose(const void* sender) override
    {
        ++closes;
        QXPopover::performClose(sender);
    }
    int hides = 0;
    int closes = 0;
};

TEST(QXWindow, HidingAttachedPopoversAndClosingReachASubclassThroughTheBase)
{
    platform::testing::World world;
    auto popover = QXPopover::make<CountingPopover>();
    // A popover is itself a window, so the call made through this reference reaches the subclass
    // just when the member is virtual.
    QXWindow& window = *popover;
    window.hideAttachedPopovers();
    QXPopover& base = *popover;
    base.performClose(nullptr);
    EXPECT_EQ(popover->hides, 1);
    EXPECT_EQ(popover->closes, 1);
    // The base's own count also rose, so the override passed the close on, and a popover that was
    // not shown still counts it.
    EXPECT_EQ(popover->closeCount(), 1);
}

TEST(QXWindow, AnAnimatedAlphaGlidesOnTheMotionAndASetOneStopsTheGlide)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 100, 100));
    window->setAlphaValue(0.5);
    window->setAlphaValue(0.0, true);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.5) << "the glide starts from the alpha shown";
    world.advance(kFrame);
    world.advance(kFrame);
    const CGFloat between = window->alphaValue();
    EXPECT_LT(between, 0.5);
    EXPECT_GT(between, 0.0);
    // The value set without animation must also cancel the running glide, or the next frames would
    // pull the alpha from 0.8 on towards 0.
    window->setAlphaValue(0.8, false);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.8);
    world.advance(200ms);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 0.8) << "the glide stopped";
    world.advance(1s);
}

TEST(QXWindow, TheFirstViewAmongItsChildrenBecomesTheContentView)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 100, 100));
    auto content = window->contentView();
    // A bare responder is not a view, so it is passed over and the window keeps the content it
    // had.
    window->vlSetChildren({std::make_shared<platform::appkit::Responder>()});
    EXPECT_EQ(window->contentView(), content) << "no view: the content stays";
    auto view = std::make_shared<QXView>();
    // The responder comes first and the view second, so the choice goes by type and not by
    // position.
    window->vlSetChildren({std::make_shared<platform::appkit::Responder>(), view});
    EXPECT_EQ(window->contentView(), view);
}

// A host that counts its layout passes and, at its first, marks the host inside it.
class CountingHost : public QXFlexHostView {
public:
    void layout() override
    {
        ++passes;
        if (auto inner = std::dynamic_pointer_cast<QXFlexHostView>(marksOnLayout.lock()))
            inner->setNeedsLayout(true);
        // Cleared before the base layout runs, so a later pass of this host does not mark the
        // inner one again and the counts stay at one each.
        marksOnLayout.reset();
        QXFlexHostView::layout();
    }
    int passes = 0;
    std::weak_ptr<platform::appkit::View> marksOnLayout;
};

TEST(QXWindow, TheEndOfAnEventPassRunsTheMarkedHostsLayoutsAtOnce)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 200, 200));
    auto outer = std::make_shared<CountingHost>();
    auto inner = std::make_shared<CountingHost>();
    auto unmarked = std::make_shared<CountingHost>();
    auto plain = std::make_shared<platform::appkit::View>(CGRectMake(0, 0, 50, 50));
    window->setContentView(outer);
    outer->addSubview(plain);
    // The inner host sits below a view that is not a host, so the window has to look through plain
    // views to find it.
    plain->addSubview(inner);
    outer->addSubview(unmarked);

    // The outer host's pass marks the one inside it, which still runs in the same end of the pass.
    outer->marksOnLayout = inner;
    outer->setNeedsLayout(true);
    // No time is advanced and no queue is run before the counts are checked, so the layouts happen
    // inside this call.
    window->performEndOfEventPass();
    EXPECT_EQ(outer->passes, 1);
    EXPECT_EQ(inner->passes, 1);
    EXPECT_EQ(unmarked->passes, 0) << "a host not marked is left alone";
    EXPECT_FALSE(outer->needsLayout());
    EXPECT_FALSE(inner->needsLayout());
    // The turn the marks queued finds nothing left to do.
    world.runUntilIdle();
    // Setting the marks had also queued work for the next turn. The counts stay at 1 because the
    // marks were cleared when the layouts ran.
    EXPECT_EQ(outer->passes, 1);
    EXPECT_EQ(inner->passes, 1);
}

} // namespace

TEST(QXWindowInfo, AWindowFromAnInfoLoadsItsContentAndHandsItsSetStylesToIt)
{
    platform::testing::World world;
    auto info = QXInfo::infoWithDictionary(Value(Dictionary {{"qxWindowTitle", "Made"},
        {"qxInitialWindowSize", Value(Dictionary {{"w", 320}, {"h", 180}})},
        {"qxChildren", Value(Array {Value(Dictionary {{"qxViewName", "content"}})})}}));
    QXWindowController controller;
    auto loaded = controller.loadWindowFromInfo(info);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    auto window = controller.qxWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Made");
    // The size in the info is the content's, so the frame is converted before comparing.
    EXPECT_EQ(window->contentRectForFrameRect(window->frame()).size, CGSizeMake(320, 180));
    auto content = std::dynamic_pointer_cast<QXView>(window->contentView());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->vlName(), "content");
    EXPECT_EQ(content->vlParentStyles(), (std::vector<std::string> {"lightMode"}))
        << "until the window sets styles, the theme's, with the mode of the application's light look";
    window->setWindowStyles({"lightMode", "keyWindow"});
    // The window's own styles now take the place of the theme's, and the content reads them
    // without being loaded again.
    EXPECT_EQ(content->vlParentStyles(), (std::vector<std::string> {"lightMode", "keyWindow"}));

    auto unknown = QXInfo::infoWithDictionary(Value(Dictionary {{"qxClass", "NoSuchWindowClass"}}));
    QXWindowController other;
    EXPECT_FALSE(other.loadWindowFromInfo(unknown).ok());
    // A class name that cannot be resolved makes the load fail and leaves the controller without a
    // window.
    EXPECT_FALSE(other.window());
}

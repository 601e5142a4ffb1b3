// TNQXWidthProgressTests: the progress of a content width with and without the alert column, clamped; where a view
// reads its width (window, else the outermost flex host, else the window mode); the alpha and hidden state of
// expanded and compact content with and without the ease-in key, hiding at the threshold and laid out and restyled
// when shown again; and the followers of a tree told, except below a hidden view.
#include "TNQXWidthProgress.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/testing/World.h"

#include "MarkupFlexHostView.h"
#include "PopoverWidgetsTesting.h"
#include "QXDrawView.h"
#include "TNQXModifierRuntime.h"
#include "TNQXWidthProgressContentView.h"

using namespace popoverwidgets;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Makes a view from markup keys alone. It is in no window until a test adds it to one, so until
// then its progress can only come from an argument or the window mode.
std::shared_ptr<QXDrawView> content(Dictionary keys)
{
    return makeView<QXDrawView>("QXDrawView", std::move(keys));
}

// A plain view that counts what it is told.
class Follower : public View, public TNQXWidthProgressFollower {
public:
    Follower() : View(CGRectZero) { }
    // Counts calls instead of noting one, so a follower told twice in a single walk would fail as
    // well.
    void updateWidthProgress() override { ++told; }
    int told = 0;
};

} // namespace

TEST(WidthProgress, FollowsTheContentWidthBeyondTheAlertColumnClampedToTheEndPoints)
{
    platform::testing::World world;
    WindowModeKept kept;
    auto& mode = WindowMode::shared();
    struct Case {
        const char* name;
        bool alerts;
        std::optional<CGFloat> alertBase;
        CGFloat width;
        CGFloat progress;
    };
    // Without alerts the progress runs over 696 - 430 = 266 points, so 563 gives 133 / 266 = 0.5.
    // Showing alerts moves both ends up by 24, to 454 and 720. A base width of 410 counts the
    // column in even with the flag off: 587 gives the same 0.5 as with alerts showing, and 442
    // gives 0, where 12 / 266 would come out if the column were ignored.
    const Case cases[] = {
        {"compact", false, std::nullopt, 430, 0},
        {"half way", false, std::nullopt, 563, 0.5},
        {"expanded", false, std::nullopt, 696, 1},
        {"narrower than compact", false, std::nullopt, 300, 0},
        {"wider than expanded", false, std::nullopt, 900, 1},
        {"compact with the alert column", true, std::nullopt, 454, 0},
        {"half way with the alert column", true, std::nullopt, 587, 0.5},
        {"expanded with the alert column", true, std::nullopt, 720, 1},
        {"the alert column half open", false, 410, 442, 0},
        {"the alert column fully open", false, 410, 587, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window mode is shared, so each case sets both alert values, including an empty base
        // width, and nothing is carried over from the case before.
        mode.setShowingAlerts(c.alerts);
        mode.alertTransitionBaseWidth = c.alertBase;
        EXPECT_NEAR(widthProgressForContentWidth(c.width), c.progress, 1e-9);
    }
    // The last case left a base width of 410 in the shared mode; it is cleared before the mode
    // itself is tested.
    mode.alertTransitionBaseWidth.reset();
    for (const bool expanded : {false, true}) {
        mode.setWindowExpanded(expanded);
        // A width of zero or less means the width is not known yet. Clamping it like a narrow
        // width would give 0 even for an expanded window, so the window mode decides instead.
        EXPECT_EQ(widthProgressForContentWidth(0), expanded ? 1 : 0) << "no width: the window mode";
        EXPECT_EQ(widthProgressForContentWidth(-3), expanded ? 1 : 0);
    }
}

TEST(WidthProgress, AViewReadsItsWindowElseTheOutermostFlexHostElseTheWindowMode)
{
    platform::testing::World world;
    WindowModeKept kept;
    // The view's own width of 10 must not be read: it would clamp to 0, while the expanded mode
    // has to give 1.
    auto view = std::make_shared<View>(CGRectMake(0, 0, 10, 10));
    for (const bool expanded : {false, true}) {
        WindowMode::shared().setWindowExpanded(expanded);
        EXPECT_EQ(currentWidthProgress(*view), expanded ? 1 : 0) << "alone";
    }

    // The widths are chosen to tell the sources apart: the outer host gives 0.5, the inner one 1,
    // and the window mode, left expanded by the loop above, also gives 1.
    auto outer = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 563, 100));
    auto inner = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 696, 100));
    outer->addSubview(inner);
    inner->addSubview(view);
    EXPECT_DOUBLE_EQ(currentWidthProgress(*view), 0.5) << "the outermost host's width";

    // The window joins last, at a width that gives 0, so the answer changes only if the window is
    // asked before the hosts, which are still there.
    auto window = Window::create(CGRectMake(0, 0, 430, 300));
    window->contentView()->addSubview(outer);
    EXPECT_DOUBLE_EQ(currentWidthProgress(*view), 0) << "the window's content width first";
    window->close();
}

TEST(WidthProgress, ContentTakesItsShareOfTheProgressAsItsAlpha)
{
    platform::testing::World world;
    struct Case {
        const char* name;
        Dictionary keys;
        bool follows;
        CGFloat alpha;
    };
    // At a progress of 0.25, expanded content takes 0.25 and compact content the remaining 0.75.
    // Easing in cubes the share after it is chosen: 0.75 cubed is 0.421875 and 0.25 cubed is
    // 0.015625. Cubing the progress first would give eased compact content 0.984375 instead.
    const Case cases[] = {
        {"compact", {{"qxCompactContent", true}}, true, 0.75},
        {"compact, eased in", {{"qxCompactContent", true}, {"qxWidthProgressEaseIn", true}}, true, 0.421875},
        {"expanded", {{"qxExpandedContent", true}}, true, 0.25},
        {"expanded, eased in", {{"qxExpandedContent", true}, {"qxWidthProgressEaseIn", true}}, true, 0.015625},
        {"both: expanded wins", {{"qxExpandedContent", true}, {"qxCompactContent", true}}, true, 0.25},
        {"neither", {{"qxWidthProgressEaseIn", true}}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new view, so the alpha of 1 and the missing layer in the last case are
        // the view's untouched defaults.
        auto view = content(c.keys);
        // The result says whether the view takes part at all. With false as the last argument the
        // progress passed in is used; true makes the function read it from where the view is.
        EXPECT_EQ(applyWidthProgress(*view, 0.25, false), c.follows);
        EXPECT_DOUBLE_EQ(view->alphaValue(), c.alpha);
        EXPECT_EQ(view->wantsLayer(), c.follows);
        EXPECT_FALSE(view->isHidden());
    }
    auto plain = std::make_shared<View>(CGRectZero);
    EXPECT_FALSE(applyWidthProgress(*plain, 0.25, false)) << "a view without info";
}

TEST(WidthProgress, ContentHidesAtTheThresholdAndIsLaidOutAndRestyledWhenShownAgain)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(0, 0, 563, 300));
    auto view = content({{"qxExpandedContent", true}});
    window->contentView()->addSubview(view);
    const auto& node = view->vlFlexLayout();

    // The threshold itself belongs to the hidden side: 0.0011 still shows the content and 0.001
    // hides it.
    ASSERT_TRUE(applyWidthProgress(*view, 0.0011, false));
    EXPECT_FALSE(view->isHidden()) << "just above the threshold";
    // Cleared so that the layout request checked below can only come from the change to hidden.
    node->clearNeedsLayout();
    ASSERT_TRUE(applyWidthProgress(*view, 0.001, false));
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(node->needsLayout()) << "the layout leaves it no room";

    // Both flags are cleared while the view is hidden. The next call must leave the layout flag
    // alone, and the display flag has to be down for the later check that showing the view again
    // restyles it.
    node->clearNeedsLayout();
    view->vlSetNeedsDisplay(false);
    (void)applyWidthProgress(*view, 0.0005, false);
    EXPECT_FALSE(node->needsLayout()) << "staying hidden touches nothing";

    // The 0 passed here is ignored because the last argument is true. The window is 563 wide, so
    // the progress is 0.5; had the 0 been used, the view would have stayed hidden.
    ASSERT_TRUE(applyWidthProgress(*view, 0, true)) << "read from the window: half way";
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.5);
    EXPECT_FALSE(view->isHidden());
    EXPECT_TRUE(node->needsLayout());
    EXPECT_TRUE(view->vlNeedsDisplay()) << "restyled, forced, when shown again";

    auto outside = content({{"qxExpandedContent", true}});
    (void)applyWidthProgress(*outside, 0, false);
    // Cleared after hiding, so only the step back to shown could raise the flag. Showing the view
    // still works without a window; only the restyle is left out.
    outside->vlSetNeedsDisplay(false);
    (void)applyWidthProgress(*outside, 1, false);
    EXPECT_FALSE(outside->isHidden());
    EXPECT_FALSE(outside->vlNeedsDisplay()) << "no restyle outside a window";
    window->close();
}

TEST(WidthProgress, FollowersAreToldDownTheTreeButNotBelowAHiddenView)
{
    auto root = std::make_shared<Follower>();
    auto shown = std::make_shared<Follower>();
    auto belowShown = std::make_shared<Follower>();
    auto hidden = std::make_shared<Follower>();
    auto belowHidden = std::make_shared<Follower>();
    auto plainHidden = std::make_shared<View>(CGRectZero);
    auto belowPlainHidden = std::make_shared<Follower>();
    root->addSubview(shown);
    shown->addSubview(belowShown);
    root->addSubview(hidden);
    hidden->addSubview(belowHidden);
    // A hidden follower still gets the call, which gives content that hides itself by the progress
    // a chance to show again. The walk then stops, so what lies below it is not told.
    hidden->setHidden(true);
    root->addSubview(plainHidden);
    plainHidden->addSubview(belowPlainHidden);
    // This hidden view is no follower itself, which shows that the walk stops at hidden views of
    // any kind and not only at hidden followers.
    plainHidden->setHidden(true);

    // The walk is direct: the counts are checked right after the call, with no queue to run first.
    notifyWidthProgressFollowers(*root);
    EXPECT_EQ(root->told, 1);
    EXPECT_EQ(shown->told, 1);
    EXPECT_EQ(belowShown->told, 1);
    EXPECT_EQ(hidden->told, 1) << "a hidden follower is told itself";
    EXPECT_EQ(belowHidden->told, 0);
    EXPECT_EQ(belowPlainHidden->told, 0);
}

TEST(WidthProgress, ContentViewsFollowTheirWindowByThemselvesAndTheMarkupRuntimeAsksEveryView)
{
    platform::testing::World world;
    WindowModeKept kept;
    // Fixes the progress outside a window at 0, where compact content is fully opaque.
    WindowMode::shared().setWindowExpanded(false);
    auto window = Window::create(CGRectMake(0, 0, 563, 300));
    auto follower = makeView<TNQXWidthProgressContentView>("TNQXWidthProgressContentView", {{"qxCompactContent", true}});
    EXPECT_DOUBLE_EQ(follower->alphaValue(), 1) << "out of a window: compact as the window mode is";
    EXPECT_TRUE(follower->wantsLayer());
    // Nothing but the move into the window happens here, so the view has to take up the new
    // progress by itself, and before any queue runs.
    window->contentView()->addSubview(follower);
    EXPECT_DOUBLE_EQ(follower->alphaValue(), 0.5) << "moved into the window";
    window->setContentSize(CGSizeMake(629.5, 300));
    // The resize reaches the view through the main queue, so the queue must run before the alpha
    // is read. The new width gives 199.5 / 266 = 0.75, which leaves compact content at 0.25.
    world.runUntilIdle();
    EXPECT_DOUBLE_EQ(follower->alphaValue(), 0.25) << "the window's resize, heard on the main queue";

    // An ordinary draw view does not follow the window by itself; it depends on the markup runtime
    // asking for it.
    auto plain = content({{"qxExpandedContent", true}});
    window->contentView()->addSubview(plain);
    // Checked first, as the next line calls it. The 0 passed there is overridden by the window's
    // 0.75.
    ASSERT_TRUE(modifierCallouts().widthProgressOpacity);
    EXPECT_TRUE(modifierCallouts().widthProgressOpacity(*plain, 0, true));
    EXPECT_DOUBLE_EQ(plain->alphaValue(), 0.75);
    window->close();
}

// MarkupFlexHostViewTests: the host's parent styles and key state, its fitting size from the flex layout, the
// filling rule and the two host lookups.
#include "MarkupFlexHostView.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/Workspace.h"

#include "LayerPaintingFixtures.h"
#include "QXMarkupTransition.h"
#include "QXMenuItemHostingView.h"
#include "QXPopover.h"
#include "platform/AppKit/MenuItemObject.h"
#include "QXWindow.h"
#include "AppActivity.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace layerpainting;
using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;

namespace {

bool has(const std::vector<std::string>& styles, const std::string& style)
{
    // Exactly one, not at least one: a style listed twice fails this check as well.
    return std::count(styles.begin(), styles.end(), style) == 1;
}

bool hasNone(const std::vector<std::string>& styles, const std::string& style)
{
    // Not the negation of has(): for a style listed twice both functions return false, so a
    // duplicate cannot pass as absent.
    return std::count(styles.begin(), styles.end(), style) == 0;
}

// A host whose content wants a size of its own, as a laid-out subtree would.
class SizedHost : public MarkupFlexHostView {
public:
    CGSize vlDesiredSize() const override { return desired; }
    // The fractions exercise the rounding in both directions: 120.4 goes down to 120, and 30.5,
    // exactly half, goes up to 31.
    CGSize desired = CGSizeMake(120.4, 30.5);
};

class GhostView : public QXMarkupTransitionGhost {
public:
    // Placed at the origin like the child it accompanies, so that being a ghost, and not its
    // frame, is what keeps it from counting as a second child.
    GhostView() : QXMarkupTransitionGhost(CGRectMake(0, 0, 10, 10)) { }
};

std::shared_ptr<QXView> anchoredChild(bool anchored, CGRect frame)
{
    auto child = makeView<QXView>("QXDrawView", {}, frame);
    // The style is changed on a local and has to be handed back through setStyle() to take effect.
    auto style = child->vlFlexLayout()->style();
    style.anchored = anchored;
    // Stretched in both directions even when not anchored, so that the anchored flag alone decides
    // between a child that fills and an ordinary sibling.
    style.stretch = {true, true};
    child->vlFlexLayout()->setStyle(style);
    return child;
}

} // namespace

TEST(MarkupFlexHostView, KeyWindowStyleOnlyInAPlainWindowThatIsKey)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto other = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 50));
    window->contentView()->addSubview(host);
    EXPECT_TRUE(hasNone(host->vlParentStyles(), "keyWindow")) << "a window that is not key";
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(has(host->vlParentStyles(), "keyWindow"));
    // Nothing is done to the first window directly: another window becoming key makes it resign,
    // and the host's styles must follow without being told.
    other->makeKeyAndOrderFront();
    EXPECT_TRUE(hasNone(host->vlParentStyles(), "keyWindow")) << "after the window resigned key";

    // Below a markup view the styles come from it: nothing of the window's.
    window->makeKeyAndOrderFront();
    auto parent = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 100, 50));
    window->contentView()->addSubview(parent);
    auto nested = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 50));
    parent->addSubview(nested);
    EXPECT_FALSE(nested->countsAsKeyHost());

    auto runtimeWindow = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 200, 100));
    auto inRuntimeWindow = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 50));
    runtimeWindow->contentView()->addSubview(inRuntimeWindow);
    // This window is key as well. The host is turned down because of the window's class and not
    // for want of key state.
    runtimeWindow->makeKeyAndOrderFront();
    EXPECT_FALSE(inRuntimeWindow->countsAsKeyHost()) << "a runtime window styles its content itself";
    EXPECT_FALSE(std::make_shared<MarkupFlexHostView>()->countsAsKeyHost()) << "no window";
}

TEST(MarkupFlexHostView, InAMenuItemTheHostTakesItsModeHighlightAndKeyState)
{
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto hosting = std::make_shared<QXMenuItemHostingView>(CGRectMake(0, 0, 200, 22));
    window->contentView()->addSubview(hosting);
    // The appearance is set on the hosting view and not on the host, which has to find its mode
    // through its ancestor.
    hosting->setAppearance(platform::appkit::Appearance::named(platform::appkit::kAppearanceNameDarkAqua));
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 22));
    hosting->addSubview(host);

    auto styles = host->vlParentStyles();
    EXPECT_TRUE(has(styles, "darkMode"));
    EXPECT_TRUE(hasNone(styles, "menuHighlighted"));
    EXPECT_TRUE(hasNone(styles, "keyWindow")) << "a hosting view no menu item was given, in a window not key";
    auto item = platform::appkit::MenuItemObject::create("Output");
    // The window is never made key in this test, so the keyWindow style that appears from here on
    // comes from the menu item alone.
    item->setView(hosting);
    EXPECT_TRUE(has(host->vlParentStyles(), "keyWindow")) << "it lies inside a menu item";
    hosting->setMenuHighlighted(true);
    EXPECT_TRUE(has(host->vlParentStyles(), "menuHighlighted"));
    // The mode is changed after styles have already been read, which shows that they are worked
    // out anew on each call and not kept from the first.
    hosting->setAppearance(platform::appkit::Appearance::named(platform::appkit::kAppearanceNameAqua));
    EXPECT_TRUE(has(host->vlParentStyles(), "lightMode"));
}

TEST(MarkupFlexHostView, ADetachedHostTakesTheStylesOfContentBeingBuiltOnce)
{
    platform::testing::World world;
    // Posted before the host is created, because the option is read once on first use; later it
    // would come too late for the base styles.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(true, false);
    auto host = std::make_shared<MarkupFlexHostView>();
    const auto base = host->vlParentStyles();
    ASSERT_TRUE(has(base, "increasedContrast")) << "read once, on first use";
    // Four entries, of which two are new: menuHighlighted is listed twice and increasedContrast is
    // already among the base styles. The size must therefore grow by 2 and not by 4.
    QXMenuItemHostingView::setContentBuildStyles(std::vector<std::string>{"menuHighlighted", "darkMode", "menuHighlighted", "increasedContrast"});
    const auto building = host->vlParentStyles();
    EXPECT_TRUE(has(building, "menuHighlighted"));
    EXPECT_TRUE(has(building, "darkMode"));
    EXPECT_TRUE(has(building, "increasedContrast")) << "never twice";
    EXPECT_EQ(building.size(), base.size() + 2);
    // With the build styles gone the host must return exactly to its base, which shows that it
    // kept none of them.
    QXMenuItemHostingView::setContentBuildStyles(std::nullopt);
    EXPECT_EQ(host->vlParentStyles(), base);
    // The workspace is shared by the whole process, so the option is put back for the tests that
    // follow.
    platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
}

TEST(MarkupFlexHostView, ItsFittingSizeComesFromTheFlexLayoutAndItsOwnSizeConstraints)
{
    platform::testing::World world;
    struct Constraint { LayoutAttribute attribute; LayoutRelation relation; CGFloat constant; float priority; };
    struct Row { const char* name; std::vector<Constraint> constraints; bool inFlexParent; std::optional<CGSize> size; };
    // A row without a size expects the flex layout to decline and the base fitting size to be
    // used. Among the supported constraints, an equal one must be required, at 1000 and not 999,
    // to replace the size, while a greater-or-equal one raises it even at 250.
    const Row rows[] = {
        {"the desired size rounded half away from zero", {}, false, CGSizeMake(120, 31)},
        {"a required equal width", {{LayoutAttribute::Width, LayoutRelation::Equal, 200, 1000}}, false, CGSizeMake(200, 31)},
        {"a greater-or-equal height raises it", {{LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, 44, 250}}, false,
            CGSizeMake(120, 44)},
        {"a smaller greater-or-equal height leaves it", {{LayoutAttribute::Height, LayoutRelation::GreaterThanOrEqual, 20, 1000}}, false,
            CGSizeMake(120, 31)},
        {"an equal width below required is ignored", {{LayoutAttribute::Width, LayoutRelation::Equal, 200, 999}}, false,
            CGSizeMake(120, 31)},
        {"a less-or-equal height: the base fitting size", {{LayoutAttribute::Height, LayoutRelation::LessThanOrEqual, 20, 1000}}, false,
            std::nullopt},
        {"another attribute: the base fitting size", {{LayoutAttribute::Left, LayoutRelation::Equal, 0, 1000}}, false, std::nullopt},
        {"inside a flex parent: the base fitting size", {}, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto host = std::make_shared<SizedHost>();
        std::shared_ptr<QXView> parent;
        if (row.inFlexParent) {
            parent = makeView<QXView>("QXDrawView", {});
            parent->addSubview(host);
        }
        for (const auto& constraint : row.constraints) {
            // There is no second item, so the constant is the size itself. The constraint is added
            // to the host, since its own constraints are the ones that are read.
            auto made = LayoutConstraint::make(host, constraint.attribute, constraint.relation, nullptr,
                LayoutAttribute::NotAnAttribute, 1, constraint.constant);
            made->setPriority(constraint.priority);
            host->addConstraint(made);
        }
        const auto flex = host->flexFittingSize();
        EXPECT_EQ(flex.has_value(), row.size.has_value());
        const CGSize fitting = host->fittingSize();
        // The qualified call bypasses the host's override and gives the plain view's answer,
        // against which the rows without a flex size are compared.
        const CGSize expected = row.size ? *row.size : host->View::fittingSize();
        EXPECT_EQ(fitting.width, expected.width);
        EXPECT_EQ(fitting.height, expected.height);
    }
    auto open = std::make_shared<SizedHost>();
    // A negative width stands for having none. The height of 20 is valid, so one missing dimension
    // is enough for no size to be given.
    open->desired = CGSizeMake(-1, 20);
    EXPECT_FALSE(open->flexFittingSize()) << "no desired width";
}

TEST(MarkupFlexHostView, AChildFillsItsHostWhenStretchedOrAloneAtTheOrigin)
{
    platform::testing::World world;
    struct Row { const char* name; std::function<std::shared_ptr<View>(MarkupFlexHostView&)> make; int depth; bool fills; };
    // A child fills either by its style or by being alone at the origin. The rows on depth use a
    // child that fills by style, so that only the nesting can change the answer: one level below
    // the outermost host is accepted and three are not.
    const Row rows[] = {
        {"anchored and stretched", [](MarkupFlexHostView& host) {
             // The frame is off the origin and a sibling is present. Both would rule out a child
             // that is merely alone, so the style must be what makes this one fill.
             auto child = anchoredChild(true, CGRectMake(5, 5, 10, 10));
             host.addSubview(child);
             host.addSubview(makeView<QXView>("QXDrawView", {}));
             return std::static_pointer_cast<View>(child);
         }, 0, true},
        {"the only child at the origin", [](MarkupFlexHostView& host) {
             auto child = makeView<QXView>("QXDrawView", {}, CGRectMake(0, 0, 10, 10));
             host.addSubview(child);
             // Neither the ghost nor the anchored sibling below counts, so the child is still the
             // only one although the host has three subviews.
             host.addSubview(std::make_shared<GhostView>());
             host.addSubview(anchoredChild(true, CGRectMake(3, 3, 4, 4)));
             return std::static_pointer_cast<View>(child);
         }, 0, true},
        {"the only child one point off", [](MarkupFlexHostView& host) {
             // Just one point off is enough: without a stretching style, the child must start
             // exactly at the host's origin.
             auto child = makeView<QXView>("QXDrawView", {}, CGRectMake(0, 1, 10, 10));
             host.addSubview(child);
             return std::static_pointer_cast<View>(child);
         }, 0, false},
        {"one of two", [](MarkupFlexHostView& host) {
             auto child = makeView<QXView>("QXDrawView", {}, CGRectMake(0, 0, 10, 10));
             host.addSubview(child);
             // Not anchored, so this sibling counts and the child is no longer alone, even though
             // both lie at the origin.
             host.addSubview(anchoredChild(false, CGRectMake(0, 0, 4, 4)));
             return std::static_pointer_cast<View>(child);
         }, 0, false},
        {"in a host right below the outermost", [](MarkupFlexHostView& host) {
             auto child = anchoredChild(true, CGRectMake(0, 0, 10, 10));
             host.addSubview(child);
             return std::static_pointer_cast<View>(child);
         }, 1, true},
        {"in a host three levels below the outermost", [](MarkupFlexHostView& host) {
             auto child = anchoredChild(true, CGRectMake(0, 0, 10, 10));
             host.addSubview(child);
             return std::static_pointer_cast<View>(child);
         }, 3, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto outermost = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 80, 40));
        std::shared_ptr<View> above = outermost;
        std::shared_ptr<MarkupFlexHostView> host = outermost;
        for (int level = 0; level < row.depth; ++level) {
            // Nested hosts are 60 × 30 and the outermost is 80 × 40, so the boundary frame tells
            // which host it was taken from: the nearest one.
            host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 60, 30));
            above->addSubview(host);
            above = host;
        }
        auto child = row.make(*host);
        EXPECT_EQ(MarkupFlexHostView::fillsHostBoundary(*child), row.fills);
        const auto frame = MarkupFlexHostView::boundaryFrame(*child);
        EXPECT_EQ(frame.has_value(), row.fills);
        if (frame) {
            // The frame starts at 0, 0 with the host's size, in the host's own coordinates and
            // whatever the child's own frame is: a child at 5, 5 of 10 × 10 in the outermost host
            // gives 0, 0, 80, 40.
            EXPECT_TRUE(CGRectEqualToRect(*frame, CGRectMake(0, 0, host->bounds().size.width, host->bounds().size.height)));
        }
        // The two lookups differ as soon as hosts are nested: one climbs to the last host above
        // the view, the other stops at the first. At depth 0 both give the same host.
        EXPECT_EQ(outermostMarkupFlexHost(*child), outermost);
        EXPECT_EQ(enclosingMarkupFlexHost(*child), host);
    }
    // Filling and having a frame are separate answers. They agree in all the rows above, and only
    // a host with an empty side sets them apart.
    auto flat = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 0, 40));
    auto child = anchoredChild(true, CGRectZero);
    flat->addSubview(child);
    EXPECT_TRUE(MarkupFlexHostView::fillsHostBoundary(*child));
    EXPECT_FALSE(MarkupFlexHostView::boundaryFrame(*child)) << "a host without width gives no frame";
    EXPECT_EQ(enclosingMarkupFlexHost(*flat), flat) << "the view itself counts";
    EXPECT_FALSE(MarkupFlexHostView::fillsHostBoundary(*flat)) << "not below a host";
    EXPECT_EQ(enclosingMarkupFlexHost(*View::create()), nullptr);
}

TEST(MarkupFlexHostView, ThePlainWindowsKeyChangesRestyleTheHostUntilItMovesOrGoes)
{
    platform::testing::World world;
    int restyles = 0;
    std::vector<bool> forced;
    // Taken out as the test ends, however it ends: the replacement counts into this test's own locals.
    struct Restored {
        ~Restored() { MarkupFlexHostView::restyleSubtreeSlot().restore("test"); }
    } restored;
    MarkupFlexHostView::restyleSubtreeSlot().install("test", [&](const auto&, View&, bool force) {
        ++restyles;
        forced.push_back(force);
    });
    auto window = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto other = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 50));
    window->contentView()->addSubview(host);
    EXPECT_EQ(host->observedHostWindow(), window);
    EXPECT_EQ(restyles, 0) << "outside a menu item the first restyle updates the views in full";

    window->makeKeyAndOrderFront();
    // The restyle is looked for only after the pending work has run, so the count does not depend
    // on whether the window's change is handled at once or later.
    world.runUntilIdle();
    EXPECT_EQ(restyles, 1) << "became key";
    other->makeKeyAndOrderFront();
    world.runUntilIdle();
    EXPECT_EQ(restyles, 2) << "resigned key";
    // Neither window changes its key state here. The host must listen to the application's own
    // notification besides those of its window.
    platform::observation::NotificationCenter::defaultCenter().post(TNKeyAppearanceHoldDidChangeNotification);
    world.runUntilIdle();
    EXPECT_EQ(restyles, 3) << "the application's key hold changed";
    EXPECT_EQ(forced, (std::vector<bool>{false, false, false}));

    // Moving to the other window has to drop the first as well as take up the second. If both were
    // followed, the next key change would be heard twice and the count would reach 5 instead of 4.
    other->contentView()->addSubview(host);
    EXPECT_EQ(host->observedHostWindow(), other);
    window->makeKeyAndOrderFront();
    world.runUntilIdle();
    EXPECT_EQ(restyles, 4) << "the new window resigned key; the old one is no longer heard";

    // Below a markup view, or in a runtime window, the host follows no window.
    auto parent = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(0, 0, 100, 50));
    window->contentView()->addSubview(parent);
    // The host moves straight from a window it followed to a place where it follows none, so the
    // old observation must be given up and not merely left unreplaced.
    parent->addSubview(host);
    EXPECT_EQ(host->observedHostWindow(), nullptr);

    auto hosting = std::make_shared<QXMenuItemHostingView>(CGRectMake(0, 0, 100, 22));
    other->contentView()->addSubview(hosting);
    // The restyle comes with the move itself: the count is checked without running pending work,
    // and no key state has changed.
    hosting->addSubview(host);
    EXPECT_EQ(host->observedHostWindow(), other);
    EXPECT_EQ(restyles, 5) << "in a menu item the first restyle is the widgets' own";

    // The hosting view owns the host as a subview, so it has to be removed from there before the
    // reset below can let go of the last reference.
    host->removeFromSuperview();
    host.reset();
    // The other window resigned key earlier, so this is a real change that a host still listening
    // would have counted.
    other->makeKeyAndOrderFront();
    world.runUntilIdle();
    EXPECT_EQ(restyles, 5) << "a host gone hears nothing";
}

TEST(MarkupFlexHostView, OnlyInARuntimePopoversContentViewIsTheHostPlacedByConstraints)
{
    platform::testing::World world;
    auto popover = platform::appkit::Window::create<QXPopover>(CGRectMake(0, 0, 200, 100));
    auto plain = platform::appkit::Window::create(CGRectMake(0, 0, 200, 100));
    auto inPopover = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    auto below = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 100, 50));
    auto inPlain = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    popover->contentView()->addSubview(inPopover);
    // This host lies inside the popover too, but one level further down, so only the direct
    // subview of the content view may give up its autoresizing mask.
    inPopover->addSubview(below);
    plain->contentView()->addSubview(inPlain);
    EXPECT_FALSE(inPopover->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(below->translatesAutoresizingMaskIntoConstraints()) << "below the content view";
    EXPECT_TRUE(inPlain->translatesAutoresizingMaskIntoConstraints()) << "in a plain window";
}

TEST(MarkupFlexHostView, AssistiveTechnologiesFindTheElementsInSightBelowTheHost)
{
    platform::testing::World world;
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    auto element = [](CGRect frame) {
        auto view = View::create(frame);
        view->setAccessibilityElement(true);
        return view;
    };
    auto shown = element(CGRectMake(0, 0, 20, 20));
    auto transparent = element(CGRectMake(20, 0, 20, 20));
    // Still an accessibility element with a frame in view, so its alpha of 0 is the only reason to
    // leave it out.
    transparent->setAlphaValue(0);
    auto ignored = makeView<QXDrawView>("QXDrawView", Dictionary{{"axIsIgnored", Value(true)}}, CGRectMake(40, 0, 50, 50));
    // The child is an element in its own right. Its absence from the result shows that ignoring a
    // view ends the search below it as well.
    ignored->addSubview(element(CGRectMake(0, 0, 10, 10)));
    // The group is not an element itself, so it is not listed; its child takes its place among the
    // host's children.
    auto group = makeView<QXDrawView>("QXDrawView", {}, CGRectMake(100, 0, 50, 50));
    auto inGroup = element(CGRectMake(0, 0, 10, 10));
    group->addSubview(inGroup);
    for (const auto& view : std::vector<std::shared_ptr<View>>{shown, transparent, ignored, group})
        host->addSubview(view);

    const auto children = host->accessibilityChildren();
    // The children are optional, so an empty answer must stop the test before it is read below.
    ASSERT_TRUE(children);
    const platform::appkit::AccessibilityElements expected{shown, inGroup};
    EXPECT_EQ(*children, expected) << "the transparent view and the ignored subtree are left out, the group searched";
}

TEST(MarkupFlexHostView, ANewHostStartsAtRestWithNothingCollectedAndHoldsItsPinnedViewsWeakly)
{
    // The host is in no window and nothing has been laid out, so the state read below is what
    // construction alone leaves behind.
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 100));
    EXPECT_FALSE(host->synchronizeLayoutToBoundaryWhileMoving());
    EXPECT_FALSE(host->onBoundarySizeChange());
    auto& state = host->boundaryLayoutState();
    EXPECT_FALSE(state.boundarySettleCheckScheduled || state.boundarySyncPending || state.isSynchronizingBoundaryLayout
        || state.didFlushRevealThisFitSpring);
    EXPECT_TRUE(CGSizeEqualToSize(state.lastSynchronizedBoundarySize, CGSizeZero));
    EXPECT_EQ(state.consecutiveLayoutRerings, 0);
    // An absent list differs from an empty one: the pinned views are collected only while there is
    // no list, so a new host must start without one.
    EXPECT_FALSE(state.bottomPinnedViews || state.windowFitDestinationHeight || state.boundarySynchronizers);

    auto pinned = View::create();
    state.bottomPinnedViews = std::vector<MarkupFlexHostView::Weak<View>>{{pinned}};
    // This was the only strong reference. The list entry stays but has expired, so whoever goes
    // through the list must expect entries whose view is gone.
    pinned.reset();
    EXPECT_TRUE(state.bottomPinnedViews->front().value.expired()) << "a pinned view gone is not kept alive";
}

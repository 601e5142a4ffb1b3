// QXMarkupFocusRingRevealTests: where a view is scrolled to be revealed in its scroll view (the visible slack, views
// larger than the visible area in flipped and unflipped clip views, the clip view's constraint, moves too small to
// make), the animated reveal and its Reduce Motion form, the source through nested rings, and the ring that owns a view.
#include <optional>
#include <string>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/testing/World.h"

#include "FocusRingTesting.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingView.h"
#include "QXVoiceOverHooks.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::ScrollView;
using platform::appkit::View;

namespace {

// A 200 x 100 scroll view over a 400 x 1000 document, scrolled to (0, 200); the clip view and the document flipped alike.
struct ScrollScene {
    // Flipping comes before the document is installed and scrolled, so the origin below is set in
    // the final coordinates. The visible area is then x 0...200 and y 200...300.
    explicit ScrollScene(bool flipped = false)
    {
        document->setFlipped(flipped);
        scroll->contentView()->setFlipped(flipped);
        scroll->setDocumentView(document);
        scroll->contentView()->setBoundsOrigin(CGPointMake(0, 200));
    }
    std::shared_ptr<View> place(CGRect frame)
    {
        auto view = View::create(frame);
        document->addSubview(view);
        return view;
    }
    CGPoint shown() const { return scroll->contentView()->bounds().origin; }

    // Declared first, so it is made before the scroll view and the document and destroyed after
    // them.
    platform::testing::World world;
    std::shared_ptr<ScrollView> scroll = ScrollView::create(CGRectMake(0, 0, 200, 100));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 400, 1000));
};

// An empty target means that no scroll is wanted. The name is more than a label: the loop below
// picks out one case by it.
struct TargetCase {
    std::string name;
    CGRect frame;
    bool onlyIfNeeded;
    bool flipped;
    std::optional<CGPoint> target;
};

} // namespace

// The target is the clip view's new origin. An edge brought into view gets 8 points of slack, a
// view cut by up to half a point still counts as whole, and a resulting move of less than half a
// point is dropped. With onlyIfNeeded false the first test for visibility is skipped, but the last
// one for a tiny move still applies.
TEST(QXMarkupFocusRingReveal, TheScrollTargetFollowsTheVisibleAreaAndTheClipView)
{
    // From a visible area of x 0...200 and y 200...300: a view at 400...430 gives 430 + 8 - 100 =
    // 338, and one ending at x 290 gives 290 + 8 - 200 = 98. A view of 300...700 does not fit, so
    // its top counts: 700 + 8 - 100 = 608 unflipped, 300 - 8 = 292 flipped. At the document's end
    // 1000 + 8 - 100 = 908 is held to 900. A view at 262.4 gives 200.4, too small a move; 262.6
    // gives 200.6.
    const std::vector<TargetCase> cases = {
        {"shown whole within half a point", CGRectMake(10, 199.6, 100, 30), true, false, std::nullopt},
        {"the same view, asked to scroll anyway", CGRectMake(10, 199.6, 100, 30), false, false, CGPointMake(0, 191.6)},
        {"cut by more than half a point", CGRectMake(10, 199.4, 100, 30), true, false, CGPointMake(0, 191.4)},
        {"below: its bottom edge 8 points in", CGRectMake(10, 400, 100, 30), true, false, CGPointMake(0, 338)},
        {"to the right: its right edge 8 points in", CGRectMake(250, 210, 40, 20), true, false, CGPointMake(98, 200)},
        {"taller, unflipped: its top (high y)", CGRectMake(10, 300, 100, 400), true, false, CGPointMake(0, 608)},
        {"taller, flipped: its top (low y)", CGRectMake(10, 300, 100, 400), true, true, CGPointMake(0, 292)},
        {"covering the visible area", CGRectMake(0, 100, 200, 400), true, false, std::nullopt},
        {"covering it, asked anyway; x held by the document", CGRectMake(0, 100, 200, 400), false, false, CGPointMake(0, 408)},
        {"at the document's end: constrained", CGRectMake(10, 960, 100, 40), true, false, CGPointMake(0, 900)},
        {"at the document's start: constrained to no move", CGRectMake(10, 0, 100, 30), false, true, std::nullopt},
        {"a move of 0.4 points", CGRectMake(10, 262.4, 100, 30), false, false, std::nullopt},
        {"a move of 0.6 points", CGRectMake(10, 262.6, 100, 30), false, false, CGPointMake(0, 200.6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollScene scene(c.flipped);
        // This case must start at the top: its target of -8 is held to 0, which is no move only
        // from 0. From the usual 200 it would be a real scroll. The case is found by its name, so
        // the two texts have to change together.
        if (c.name.find("document's start") != std::string::npos)
            scene.scroll->contentView()->setBoundsOrigin(CGPointMake(0, 0));
        auto view = scene.place(c.frame);
        const auto target = scrollIntoViewTarget(*view, c.onlyIfNeeded);
        // Fatal on purpose: past this line both optionals are filled or both are empty, so reading
        // c.target below is valid.
        ASSERT_EQ(target.has_value(), c.target.has_value());
        if (target) {
            // The fractional cases do not come out exact in binary, hence a small tolerance.
            EXPECT_NEAR(target->x, c.target->x, 1e-9);
            EXPECT_NEAR(target->y, c.target->y, 1e-9);
        }
    }
}

TEST(QXMarkupFocusRingReveal, NoTargetWithoutAScrollViewOrADocument)
{
    auto loose = View::create(CGRectMake(0, 0, 10, 10));
    auto inLoose = View::create(CGRectMake(0, 0, 5, 5));
    loose->addSubview(inLoose);
    EXPECT_FALSE(scrollIntoViewTarget(*inLoose, false));

    // A scroll view without a document, holding a view of its own.
    ScrollScene scene;
    scene.scroll->setDocumentView(nullptr);
    auto view = View::create(CGRectMake(10, 600, 10, 10));
    scene.scroll->addSubview(view);
    // Makes sure the view does find its scroll view, so that the missing document is the only
    // reason left for having no target.
    ASSERT_EQ(view->enclosingScrollView(), scene.scroll);
    EXPECT_FALSE(scrollIntoViewTarget(*view, false));
}

TEST(QXMarkupFocusRingReveal, TheRevealAnimatesUnlessReduceMotionIsOn)
{
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "Reduce Motion: at once" : "animated over 0.2 s");
        ScrollScene scene;
        // The option belongs to the shared workspace, not to the scene; the reset at the end of
        // each round keeps it from reaching other tests.
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, reduceMotion);
        auto view = scene.place(CGRectMake(10, 400, 100, 30));
        QXMarkupFocusRingView::revealAnimated(*view);
        if (!reduceMotion) {
            // The animated form has moved nothing when the call returns, and 300 ms is enough for
            // its 0.2 s. With Reduce Motion no time passes before the next check, so the move must
            // have been made inside the call.
            EXPECT_EQ(scene.shown().y, 200) << "not there yet";
            scene.world.advance(300ms);
        }
        EXPECT_EQ(scene.shown().y, 338);

        // Shown now: asked again, nothing moves.
        QXMarkupFocusRingView::revealAnimated(*view);
        scene.world.advance(300ms);
        // The view at 400...430 lies wholly inside the visible 338...438, so the second reveal has
        // no target.
        EXPECT_EQ(scene.shown().y, 338);
        platform::appkit::Workspace::shared().reset();
    }
}

TEST(QXMarkupFocusRingReveal, TheSourceIsFoundThroughNestedRings)
{
    auto outer = QXMarkupFocusRingView::create();
    EXPECT_EQ(QXMarkupFocusRingView::sourceView(outer), outer) << "a ring without subviews is its own source";

    auto inner = QXMarkupFocusRingView::create();
    auto content = View::create();
    auto below = View::create();
    outer->addSubview(inner);
    inner->addSubview(content);
    // A second subview beside content and a view inside content set the traps: the walk goes from
    // outer to inner to content, must take the first subview at each ring, and must stop at the
    // first view that is not a ring.
    inner->addSubview(View::create());
    content->addSubview(below);
    EXPECT_EQ(QXMarkupFocusRingView::sourceView(outer), content) << "first subviews, and no further than a plain view";
    EXPECT_EQ(QXMarkupFocusRingView::sourceView(content), content);
    EXPECT_EQ(QXMarkupFocusRingView::sourceView(nullptr), nullptr);
}

TEST(QXMarkupFocusRingReveal, TheOwningRingIsTheViewsOwnOrTheNearestAbove)
{
    // These two come before the views and the rings, and so outlive them.
    platform::testing::World world;
    RecordingRenderers renderers;
    auto top = View::create(CGRectMake(0, 0, 100, 100));
    auto middle = View::create(CGRectMake(0, 0, 50, 50));
    auto leaf = View::create(CGRectMake(0, 0, 10, 10));
    top->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_EQ(QXMarkupFocusRingView::owningRing(*leaf), nullptr);

    // Attaches a ring the way markup does, through the options, and hands back the one now
    // associated with the view.
    auto attach = [](View& view) {
        using platform::foundation::Dictionary;
        using platform::foundation::Value;
        QXMarkupFocusRingView::applyFocusRingOptions(view, *QXInfo::infoWithDictionary(Value(Dictionary{{"qxDrawsFocusRing", Value(true)}})));
        return QXMarkupFocusRingView::associatedRing(view);
    };
    auto topRing = attach(*top);
    ASSERT_TRUE(topRing);
    // The search climbs from the leaf past the middle view, which has no ring yet, up to the top.
    EXPECT_EQ(QXMarkupFocusRingView::owningRing(*leaf), topRing);
    auto middleRing = attach(*middle);
    EXPECT_EQ(QXMarkupFocusRingView::owningRing(*leaf), middleRing) << "the nearest above wins";
    // The view's own ring is looked at before those of its superviews, so the top ring does not
    // win here.
    EXPECT_EQ(QXMarkupFocusRingView::owningRing(*middle), middleRing);

    auto ring = QXMarkupFocusRingView::create();
    EXPECT_EQ(QXMarkupFocusRingView::owningRing(*ring), ring) << "a ring owns itself";
}

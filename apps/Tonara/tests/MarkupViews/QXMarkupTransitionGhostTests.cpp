// QXMarkupTransitionGhostTests: removal ghosts: when none is made, where one starts and ends, where it is placed among
// the survivors, ghosts kept through a children update, a fade cut short, clicks through a ghost, and one picture
// of an insertion and a removal.
#include "QXMarkupTransition.h"

#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/View.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXElement.h"
#include "QXMotion.h"
#include "TNSweeps.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using platform::appkit::View;
using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;

namespace {

// Boxes the transition under qxTransition and attaches it through an info, the route markup takes,
// so the view's own lookup finds it later.
void giveTransition(View& view, const QXTransition& transition)
{
    QXMarkupTransition::attachFromInfo(view, *QXInfo::infoWithDictionary(Value(
        Dictionary {{"qxTransition", Value(std::make_shared<QXMarkupTransitionBox>(transition))}})));
}

// A blue card with a red bar along its top edge.
class CardView : public QXDrawView {
public:
    using QXDrawView::QXDrawView;
    void drawRect(platform::graphics::DrawingContext& context, CGRect) const override
    {
        const CGSize size = bounds().size;
        context.setFillColor(Color::sRGB(0.2, 0.4, 0.8));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, size.width, size.height));
        context.fillPath();
        context.setFillColor(Color::sRGB(0.9, 0.1, 0.1));
        context.beginPath();
        // The bar covers a quarter of the height at one edge only, so a card drawn upside down can
        // be told from an upright one.
        context.addRect(CGRectMake(0, 0, size.width, size.height / 4));
        context.fillPath();
    }
};

} // namespace

// Registers the transitions and installs the exchanged methods, after which vlSetHidden and
// vlSetChildren on these views leave ghosts. The container is flipped and has no layer, so ghosts
// run frame by frame unless a test adopts layers first.
class GhostTest : public ViewMotionTest {
protected:
    GhostTest()
    {
        TNQXRegisterMarkupTransitions();
        installTransitionSwizzles();
        window->contentView()->addSubview(container);
        container->setFlipped(true);
    }
    ~GhostTest() override
    {
        // The exchanges are not tied to this fixture's objects, so they have to be reset here or
        // they would stay in place for the tests that follow.
        TNQXResetTransitionExchangesForTesting();
        window->close();
    }

    // Each new card goes on top of the earlier ones, so the order of calls is the stacking order.
    // Pass an empty frame for a card that insertOnFirstFrame is to place.
    std::shared_ptr<CardView> card(const QXTransition& transition, CGRect frame = CGRectMake(0, 0, 40, 40))
    {
        auto view = std::make_shared<CardView>(frame);
        container->addSubview(view);
        giveTransition(*view, transition);
        return view;
    }
    QXChildren childrenOf(std::initializer_list<std::shared_ptr<View>> views) { return QXChildren(views.begin(), views.end()); }

    std::shared_ptr<platform::appkit::Window> window = shownWindow(CGRectMake(100, 100, 300, 300));
    std::shared_ptr<QXDrawView> container = markupView(Dictionary {}, CGRectMake(0, 0, 300, 300));
};

TEST_F(GhostTest, NoGhostIsMadeUnlessTheViewCanBeSeenAndTheGateIsOpen)
{
    struct Row {
        const char* name;
        std::function<void(CardView&)> prepare;
        QXTransition transition;
    };
    // Each row breaks one condition and leaves the others met. The size rows make only one side
    // 0.5 points, since either side below a point is enough to refuse a ghost.
    const Row rows[] = {
        {"already hidden", [](CardView& view) { view.setHidden(true); }, QXTransition::opacity()},
        {"under a hidden view", [&](CardView&) { container->setHidden(true); }, QXTransition::opacity()},
        {"opacity 0.01", [](CardView& view) { view.setAlphaValue(0.01); }, QXTransition::opacity()},
        {"narrower than a point", [](CardView& view) { view.setFrame(CGRectMake(0, 0, 0.5, 40)); }, QXTransition::opacity()},
        {"lower than a point", [](CardView& view) { view.setFrame(CGRectMake(0, 0, 40, 0.5)); }, QXTransition::opacity()},
        {"an identity removal", [](CardView&) { }, QXTransition::identity()},
        {"animations off for the container", [&](CardView&) { container->vlHelper().setAnimDisabled(true); },
            QXTransition::opacity()},
    };
    for (const Row& row : rows) {
        auto view = card(row.transition);
        row.prepare(*view);
        EXPECT_FALSE(QXMarkupTransition::makeGhost(*view, row.transition, *container)) << row.name;
        // The direct call above tests the decision itself. Hiding the view goes through the
        // exchanged method, which has to come to the same answer.
        view->vlSetHidden(true, false);
        EXPECT_TRUE(QXMarkupTransition::ghostSubviews(*container).empty()) << row.name;
        // Two rows change the shared container, so it is put back each time. What was done to the
        // card goes away with the card.
        view->removeFromSuperview();
        container->setHidden(false);
        container->vlHelper().setAnimDisabled(false);
    }
    // A view without a superview is simply hidden.
    auto alone = std::make_shared<CardView>(CGRectMake(0, 0, 40, 40));
    giveTransition(*alone, QXTransition::opacity());
    alone->vlSetHidden(true, false);
    EXPECT_TRUE(alone->isHidden());

    auto visible = card(QXTransition::opacity());
    auto ghost = QXMarkupTransition::makeGhost(*visible, QXTransition::opacity(), *container);
    ASSERT_TRUE(ghost) << "and one that can be seen has one";
    ASSERT_TRUE(ghost->removal().image);
    // A 40-point card gives 80 pixels at a backing scale of 2, so the picture is as sharp as the
    // view it replaces.
    EXPECT_EQ(ghost->removal().image->width(), int(40 * window->backingScaleFactor())) << "cached at the window's scale";
}

TEST_F(GhostTest, HidingLeavesAGhostAboveTheViewThatMovesOutTowardsTheOppositeEdge)
{
    // This card has the same frame as the one that is hidden, so there is something to hit beneath
    // the ghost. The third card lies at the origin and does not cover the point clicked.
    auto below = card(QXTransition::identity(), CGRectMake(50, 10, 40, 30));
    auto view = card(QXTransition::push(QXEdge::trailing), CGRectMake(50, 10, 40, 30));
    auto above = card(QXTransition::identity());
    view->vlSetHidden(true, false);
    EXPECT_TRUE(view->isHidden());
    auto ghosts = QXMarkupTransition::ghostSubviews(*container);
    ASSERT_EQ(ghosts.size(), 1u);
    auto ghost = ghosts.front();
    const auto& subviews = container->subviews();
    // A distance of one means directly above the hidden view and still under the cards stacked
    // over it, so the ghost does not jump in front of them.
    EXPECT_EQ(std::find(subviews.begin(), subviews.end(), ghost) - std::find(subviews.begin(), subviews.end(), view), 1);
    EXPECT_TRUE(CGRectEqualToRect(ghost->removal().restFrame, CGRectMake(50, 10, 40, 30)));
    // A push from the trailing edge leaves by the leading one, by the card's own width: 40 points
    // to the left.
    EXPECT_TRUE(CGSizeEqualToSize(ghost->removal().endOffset, CGSizeMake(-40, 0))) << "a removal to the leading edge";
    EXPECT_TRUE(ghost->removal().fades);
    EXPECT_TRUE(ghost->isRunning()) << "no layer: frame by frame";

    // A click where the ghost is reaches the view beneath it (the container is flipped in an unflipped window).
    EXPECT_EQ(window->contentView()->hitTest(CGPointMake(70, 300 - 25)), below);
    EXPECT_FALSE(ghost->acceptsFirstResponder());
    EXPECT_FALSE(ghost->canBecomeKeyView());

    world.advance(50ms);
    EXPECT_LT(ghost->frame().origin.x, 50) << "moving left";
    EXPECT_LT(ghost->alphaValue(), 1);
    // A finished ghost takes itself out of the container, so nobody else has to clean it up.
    ASSERT_TRUE(world.advanceUntil([&] { return ghost->isFinished(); }, 3s));
    EXPECT_FALSE(ghost->superview());
    EXPECT_TRUE(QXMarkupTransition::ghostSubviews(*container).empty());
    (void)above;
}

TEST_F(GhostTest, AViewRemovedMidInsertionLeavesAGhostFromItsDisplacementAndOpacity)
{
    auto view = card(QXTransition::push(QXEdge::leading), CGRectZero);
    // Asking for the motion makes sure it exists while still fresh, and insertOnFirstFrame accepts
    // only a view whose motion is fresh.
    view->vlHelper().motion();
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*view, CGRectMake(100, 0, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*view);
    ASSERT_TRUE(insertion && insertion->isRunning());
    world.advance(100ms);
    // Read before the children change, because the removal ends the insertion and the values to
    // compare with would be gone.
    const CGSize offset = insertion->currentSuperviewOffset();
    const CGFloat opacity = insertion->baseOpacity() * insertion->opacityFactor();
    // Both checks make sure the card is still visibly on its way in. Had it settled, a ghost
    // starting from rest would pass as well.
    ASSERT_LT(offset.width, -1);
    ASSERT_LT(opacity, 1);

    container->vlSetChildren(QXChildren {}, true);
    auto ghosts = QXMarkupTransition::ghostSubviews(*container);
    ASSERT_EQ(ghosts.size(), 1u);
    // The ghost picks up at the displacement the insertion had reached, so the card does not jump
    // to its resting place before leaving.
    EXPECT_TRUE(CGSizeEqualToSize(ghosts.front()->removal().startOffset, offset));
    EXPECT_EQ(ghosts.front()->removal().startAlpha, 1) << "no layer: the snapshot starts opaque";
    EXPECT_FALSE(QXMarkupTransition::runningInsertion(*view)) << "the insertion finished";
    EXPECT_FALSE(view->superview());
}

TEST_F(GhostTest, GhostsGoBelowTheNextSurvivorOrOnTopAndRunningOnesComeBackOnTop)
{
    auto a = card(QXTransition::opacity());
    auto b = card(QXTransition::opacity());
    auto c = card(QXTransition::opacity());
    auto d = card(QXTransition::opacity());
    auto e = card(QXTransition::opacity());
    // b and c go: both below d, the next survivor; e, the topmost, goes on top.
    container->vlSetChildren(childrenOf({a, d}), true);
    const auto& subviews = container->subviews();
    // Two survivors and three ghosts. From the bottom up: a, the ghosts of b and c in their old
    // order, d, and the ghost of e.
    ASSERT_EQ(subviews.size(), 5u);
    auto ghosts = QXMarkupTransition::ghostSubviews(*container);
    ASSERT_EQ(ghosts.size(), 3u);
    EXPECT_EQ(subviews[0], a);
    EXPECT_TRUE(CGRectEqualToRect(ghosts[0]->removal().restFrame, b->frame()));
    EXPECT_EQ(subviews[1], ghosts[0]);
    EXPECT_EQ(subviews[2], ghosts[1]);
    EXPECT_EQ(subviews[3], d);
    EXPECT_EQ(subviews[4], ghosts[2]);

    // An update that drops every subview keeps the running ghosts, on top.
    auto f = card(QXTransition::identity());
    // No time has passed, so the three ghosts are still running and end up above f. a and d leave
    // as well, but this update makes no ghosts for them, hence four subviews and not six.
    container->vlSetChildren(childrenOf({f}), false);
    EXPECT_EQ(container->subviews().size(), 4u);
    EXPECT_EQ(container->subviews().front(), f);
    EXPECT_EQ(QXMarkupTransition::ghostSubviews(*container).size(), 3u);
    container->vlSetChildren(QXChildren {}, true);
    EXPECT_EQ(QXMarkupTransition::ghostSubviews(*container).size(), 3u) << "f has no removal to play";

    // Once all ghosts have finished, the update after this has none to put back and leaves the
    // container empty.
    ASSERT_TRUE(world.advanceUntil([&] { return QXMarkupTransition::ghostSubviews(*container).empty(); }, 3s));
    container->vlSetChildren(QXChildren {}, false);
    EXPECT_TRUE(container->subviews().empty()) << "finished ghosts never come back";
}

TEST_F(GhostTest, AFadingSweepEndsOnceItIsInvisibleAndStillMovingOut)
{
    // The container and both cards get layers before the removal, which is what makes the ghosts
    // sweep instead of running frame by frame.
    container->adoptBackingLayer();
    QXTransition transition = QXTransition::push(QXEdge::bottom);
    // A spring slower than the usual one leaves a clear gap between the moment a fade becomes
    // invisible and the moment the motion settles.
    transition.customAnimation = QXAnimation {0.6, 1.0};
    QXTransition still = transition;
    // Only the fade of the removal differs between the two cards. This one stays visible, so its
    // ghost has to play until the spring comes to rest.
    still.removal.opacity = false;
    auto fading = card(transition);
    auto moving = card(still, CGRectMake(50, 0, 40, 40));
    for (auto& view : {fading, moving})
        view->adoptBackingLayer();
    container->vlSetChildren(QXChildren {}, true);
    auto ghosts = QXMarkupTransition::ghostSubviews(*container);
    ASSERT_EQ(ghosts.size(), 2u);
    for (const auto& ghost : ghosts) {
        ASSERT_TRUE(ghost->isSweeping());
        EXPECT_TRUE(ghost->layer()->animationForKey(TNTransformSweepKey));
    }
    EXPECT_TRUE(ghosts[0]->layer()->animationForKey(TNOpacitySweepKey));
    EXPECT_FALSE(ghosts[1]->layer()->animationForKey(TNOpacitySweepKey));
    // The sweep is cut at the first sample too faint to see instead of running on to zero. The
    // model keeps that sample's value, so the alpha is tiny but not 0.
    EXPECT_LT(ghosts[0]->alphaValue(), 0.005) << "the model at the last sample, where it became invisible";
    EXPECT_GT(ghosts[0]->alphaValue(), 0);

    ASSERT_TRUE(world.advanceUntil([&] { return ghosts[0]->isFinished(); }, 5s));
    EXPECT_FALSE(ghosts[1]->isFinished()) << "the fade ended before the spring settled";
    ASSERT_TRUE(world.advanceUntil([&] { return ghosts[1]->isFinished(); }, 5s));
    EXPECT_TRUE(container->subviews().empty());
}

// An insertion pushed from the leading edge (top) and a removal ghost pushed out (bottom), five moments each.
TEST_F(GhostTest, AnInsertionAndARemovalAreAPicture)
{
    constexpr int kLane = 120, kHeight = 60;
    const std::chrono::milliseconds moments[] = {0ms, 50ms, 100ms, 200ms, 500ms};
    // Five lanes of 120 by two rows of 60 give a picture of 600 × 120 pixels, with insertions
    // above and removals below.
    auto picture = Bitmap::create(5 * kLane, 2 * kHeight);
    ASSERT_TRUE(picture.ok());
    CairoDrawingContext context(*picture);
    context.setFillColor(Color::white());
    context.beginPath();
    context.addRect(CGRectMake(0, 0, picture->width(), picture->height()));
    context.fillPath();

    auto cardImage = [](const View& view) {
        auto image = view.cacheDisplayInRect(view.bounds(), 1);
        platform::check(image.ok(), "a card's picture");
        return std::move(image.value());
    };
    // The lane's origin is where the card rests, 60 points in.
    auto inserted = card(QXTransition::push(QXEdge::leading), CGRectZero);
    inserted->vlHelper().motion();
    ASSERT_TRUE(QXMarkupTransition::insertOnFirstFrame(*inserted, CGRectMake(60, 10, 40, 40)));
    auto insertion = QXMarkupTransition::runningInsertion(*inserted);
    ASSERT_TRUE(insertion);
    // One picture serves all five moments, because position and alpha are recorded separately and
    // applied when it is drawn into its lane.
    const Bitmap insertedImage = cardImage(*inserted);
    std::vector<std::pair<CGFloat, CGFloat>> insertionShown;   // (x, alpha)
    auto start = world.now();
    for (auto moment : moments) {
        // Advances to a moment counted from the start, not by the moment itself. The steps are
        // therefore 0, 50, 50, 100 and 300 ms, and they do not add up to more than 500.
        world.advance(start + moment - world.now());
        // Once the insertion has ended it is no longer registered on the view, and the card counts
        // as being at rest, at 60.
        const CGFloat x = 60 + (QXMarkupTransition::runningInsertion(*inserted) ? insertion->currentSuperviewOffset().width : 0);
        insertionShown.emplace_back(x, inserted->alphaValue());
    }
    // At rest the card is at 60 and it is 40 wide, so it starts at 20.
    EXPECT_LT(insertionShown.front().first, 21) << "starts one width to the left";
    EXPECT_EQ(insertionShown.front().second, 0);
    EXPECT_NEAR(insertionShown.back().first, 60, 0.5);

    container->vlSetChildren(QXChildren {}, true);
    auto ghosts = QXMarkupTransition::ghostSubviews(*container);
    ASSERT_EQ(ghosts.size(), 1u);
    auto ghost = ghosts.front();
    std::vector<std::pair<CGFloat, CGFloat>> removalShown;
    start = world.now();
    for (auto moment : moments) {
        world.advance(start + moment - world.now());
        // A fade can end slightly above zero, so a finished ghost is recorded as fully transparent
        // whatever alpha it was left with.
        removalShown.emplace_back(ghost->frame().origin.x, ghost->isFinished() ? 0 : ghost->alphaValue());
    }
    EXPECT_NEAR(removalShown.front().first, 60, 1);
    EXPECT_GT(removalShown[2].first, 60) << "a push from the leading edge leaves towards the trailing one";

    for (size_t i = 0; i < 5; ++i) {
        const CGFloat lane = CGFloat(i * kLane);
        // Taking off 20 centres the resting card in its lane: 60 becomes 40, which leaves 40 on
        // both sides. The insertion's start at 20 becomes 0, the left edge of the lane, and a full
        // push out to 100 becomes 80, which ends at the right edge.
        context.drawImage(insertedImage, CGRectMake(lane + insertionShown[i].first - 20, 10, 40, 40),
            platform::graphics::CompositeOperation::SourceOver, insertionShown[i].second);
        // The ghost's picture was cached at the window's scale and may hold more than 40 × 40
        // pixels. Drawing it into a rectangle of that size brings it to the lane's scale.
        context.drawImage(*ghost->removal().image, CGRectMake(lane + removalShown[i].first - 20, kHeight + 10, 40, 40),
            platform::graphics::CompositeOperation::SourceOver, removalShown[i].second);
    }
    // The picture is written only when the variable names a directory. Without it, the test rests
    // on the recorded numbers above.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "transitions.png"));
    }
}

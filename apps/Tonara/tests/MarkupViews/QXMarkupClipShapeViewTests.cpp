// QXMarkupClipShapeViewTests: the clip mask made, sized, scaled and drawn, held mask contents, the update path by
// painters, and the flipped view filling its subviews.
#include "QXMarkupClipShapeView.h"

#include "platform/AppKit/Screen.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/System/WindowServerScene.h"

#include "LayerPaintingFixtures.h"
#include "QXFlippedView.h"
#include "QXMarkupClipMaskLayer.h"
#include "TNQXWidthTransition.h"

#include <gtest/gtest.h>

using namespace layerpainting;

namespace {

// A clip painter that counts its drawings.
class CountingPainter : public QXPainter {
public:
    // The copy is made from the counting type itself, so a copied painter still counts its
    // drawings.
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawRoundRectInRect(CGRect rect) override
    {
        ++s_draws;
        QXPainter::drawRoundRectInRect(rect);
    }
    // The count is static because the painter that draws may be a copy of the registered one.
    // Copies all add to the same number, so a test sets it to zero before it starts counting.
    static inline int s_draws = 0;
};

// Builds the markup info for a view with a black clip painter of corner radius 8. The entries of
// extra are set last, so an extra with the same key replaces the one made here.
Dictionary clipped(Dictionary extra = {})
{
    QXRegisterInfoClass("ClipTestsCountingPainter", [] { return std::make_shared<CountingPainter>(); });
    Dictionary info{{"qxClipPainter",
        Value(Dictionary{{"nsClass", Value(QXClass("ClipTestsCountingPainter"))}, {"qxFillColor", "#000000"}, {"qxCornerRadius", 8}})}};
    for (const auto& [key, value] : extra)
        info.set(key, value);
    return info;
}

// The view is created with an empty frame and gets its backing layer before the real frame is set.
// The mask therefore comes into being through the size change, which is the path the tests want to
// observe.
std::shared_ptr<QXMarkupClipShapeView> clipView(Dictionary info, CGRect frame)
{
    TNQXRegisterClipShapeViews();
    auto view = makeView<QXMarkupClipShapeView>("QXMarkupClipShapeView", std::move(info), CGRectZero);
    view->adoptBackingLayer();
    view->setFrame(frame);
    return view;
}

} // namespace

TEST(QXMarkupClipShapeView, ItsMaskIsMadeOnceItHasASizeAndFollowsItWithoutAnimation)
{
    platform::testing::World world;
    // One empty side is enough to hold the mask back: the height is 30 here and only the width is
    // zero.
    auto view = clipView(clipped(), CGRectMake(0, 0, 0, 30));
    EXPECT_EQ(view->clipMaskLayer(), nullptr) << "no mask while the width is zero";
    EXPECT_EQ(view->layer()->mask(), nullptr);

    view->setFrame(CGRectMake(0, 0, 64, 30));
    auto mask = view->clipMaskLayer();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(view->layer()->mask(), mask);
    EXPECT_EQ(mask->owner(), view);
    EXPECT_TRUE(mask->needsDisplayOnBoundsChange());
    EXPECT_TRUE(CGRectEqualToRect(mask->frame(), CGRectMake(0, 0, 64, 30)));
    EXPECT_TRUE(mask->needsDisplay());

    // Inside an animated transaction the mask still jumps: it has no action for any key.
    platform::quartz::Transaction::begin(platform::quartz::Animation::easeInOut(std::chrono::milliseconds(300)));
    // Size and opacity both change inside a 300 ms transaction. A mask that animated would have
    // animation keys and a presentation opacity still on its way to 0.5. Finding no keys and
    // exactly 0.5 right after the commit shows that both values jumped.
    view->setFrame(CGRectMake(0, 0, 80, 40));
    mask->setOpacity(0.5);
    platform::quartz::Transaction::commit();
    EXPECT_EQ(view->clipMaskLayer(), mask) << "made once";
    EXPECT_TRUE(CGRectEqualToRect(mask->frame(), CGRectMake(0, 0, 80, 40)));
    EXPECT_TRUE(mask->animationKeys().empty());
    EXPECT_EQ(mask->presentationOpacity(), 0.5);

    // The size test guards only the making of the mask. Shrinking back to nothing must not drop
    // it, so the same object is still on the layer.
    view->setFrame(CGRectMake(0, 0, 0, 0));
    EXPECT_EQ(view->layer()->mask(), mask) << "a mask once made stays";

    auto plain = clipView({}, CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(plain->clipMaskLayer(), nullptr) << "no clip painter, no mask";
}

TEST(QXMarkupClipShapeView, TheMasksScaleIsTheWindowsTheMainScreensOrTwo)
{
    platform::testing::World world;
    auto view = clipView(clipped(), CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(view->clipMaskLayer()->contentsScale(), 2) << "no window, no main screen";

    auto scene = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "backingScaleFactor": 3}]})");
    ASSERT_TRUE(scene.ok());
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    // Each stage changes the width by one point, 20, 21, then 22, so that the frame really changes
    // and the view works out the mask's scale anew under the new surroundings.
    view->setFrame(CGRectMake(0, 0, 21, 20));
    EXPECT_EQ(view->clipMaskLayer()->contentsScale(), 3) << "the main screen's";

    auto window = windowAtScale(1);
    // The window's scale of 1 differs from both the screen's 3 and the fallback of 2, so the value
    // found can only have come from the window.
    window->contentView()->addSubview(view);
    view->setFrame(CGRectMake(0, 0, 22, 20));
    EXPECT_EQ(view->clipMaskLayer()->contentsScale(), 1) << "the window's";
    // The scene is shared beyond this test, so it is taken away again; the fallback of 2 is
    // reached only with no main screen.
    platform::appkit::Screen::setScene(nullptr);
}

TEST(QXMarkupClipShapeView, PaintersOfItsOwnDrawThroughDrawRectWhichUpdatesTheMaskEachTime)
{
    platform::testing::World world;
    auto bare = clipView(clipped(), CGRectMake(0, 0, 20, 20));
    EXPECT_TRUE(bare->wantsUpdateLayer());
    // Something is put on the layer first, because finding no contents after the display proves
    // nothing unless there was something to clear.
    bare->layer()->setContents(platform::graphics::Bitmap::freeze(platform::graphics::Bitmap::create(2, 2).value()));
    bare->layer()->display();
    EXPECT_EQ(bare->layer()->contents(), nullptr) << "its layer shows nothing of its own";

    auto backed = clipView(clipped(plainBack()), CGRectMake(0, 0, 20, 20));
    EXPECT_FALSE(backed->wantsUpdateLayer());
    auto mask = backed->clipMaskLayer();
    ASSERT_NE(mask, nullptr);
    // Displaying the mask clears its flag, so a flag set afterwards can only come from the view's
    // own drawing. The second round shows that this happens again and not just at the first
    // drawing.
    for (int drawing = 0; drawing < 2; ++drawing) {
        mask->display();
        ASSERT_FALSE(mask->needsDisplay());
        backed->layer()->display();   // draws through drawRect
        EXPECT_TRUE(mask->needsDisplay()) << "after drawing " << drawing;
    }
    EXPECT_NE(backed->layer()->contents(), nullptr);
}

TEST(QXMarkupClipMaskLayer, DrawsTheClipPainterOrShowsHeldContentsInstead)
{
    platform::testing::World world;
    auto view = clipView(clipped(), CGRectMake(0, 0, 20, 10));
    auto mask = view->clipMaskLayer();
    CountingPainter::s_draws = 0;
    mask->display();
    EXPECT_EQ(CountingPainter::s_draws, 1);
    ASSERT_NE(mask->contents(), nullptr);
    // With neither window nor main screen the scale is 2, so a mask of 20 by 10 points has 40 by
    // 20 pixels, and pixel (20, 10) lies at its middle.
    EXPECT_EQ(mask->contents()->pixel(20, 10).alpha, 255) << "the painter's shape stays visible";
    EXPECT_EQ(mask->contents()->pixel(0, 0).alpha, 0) << "outside the rounded corner nothing does";

    auto transition = std::make_shared<TNQXWidthTransition>();
    TNQXWidthTransition::setRunning(transition);
    // The contents are held only after the mask has drawn once, so the draw count already stands
    // at 1. The next display must leave it there, and the one after the release must bring it to
    // 2.
    transition->holdMask(*mask);
    const auto held = mask->heldContents();
    ASSERT_NE(held, nullptr);
    mask->display();
    EXPECT_EQ(mask->contents(), held);
    EXPECT_EQ(CountingPainter::s_draws, 1) << "held contents are shown, not drawn";
    transition->releaseMask(*mask);
    mask->display();
    EXPECT_EQ(CountingPainter::s_draws, 2);

    // A presentation copy is a mask layer too, but it carries neither the owner nor held contents.
    // Code that is handed such a copy must cope with a null owner.
    auto copy = std::dynamic_pointer_cast<QXMarkupClipMaskLayer>(mask->presentationLayer());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner(), nullptr);
    EXPECT_EQ(copy->heldContents(), nullptr);
    // The transition was set as the running one, so it is ended here and not left running for the
    // next test.
    transition->end();
}

TEST(QXFlippedView, StretchesItsSubviewsToItsBoundsFromOnePointUp)
{
    platform::testing::World world;
    TNQXRegisterClipShapeViews();
    struct Row { const char* name; CGSize size; bool filled; };
    // The rows sit on both sides of the limit. A width of 0.5 leaves the child alone although the
    // height is 100, while a width of exactly 1 already fills it.
    const Row rows[] = {
        {"half a point wide", {0.5, 100}, false},
        {"a point wide", {1, 100}, true},
        {"a settings page", {320, 240}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto flipped = makeView<QXFlippedView>("QXFlippedView",
            Dictionary{{"qxChildren", Value(platform::foundation::Array{Value(Dictionary{{"nsClass", Value(QXClass("QXDrawView"))}})})}},
            CGRectMake(0, 0, 1, 1));
        ASSERT_EQ(flipped->subviews().size(), 1u) << "the children loaded once";
        EXPECT_TRUE(flipped->isFlipped());
        EXPECT_TRUE(flipped->vlIsLeaf());
        auto child = flipped->subviews().front();
        // The child gets a frame that matches no row's bounds, so a child left alone can be told
        // from one that was stretched.
        child->setFrame(CGRectMake(3, 3, 5, 5));
        flipped->setFrame(CGRectMake(10, 10, row.size.width, row.size.height));
        // A filled child starts at (0, 0) and not at (10, 10), because its frame is in the flipped
        // view's own coordinates.
        const CGRect expected = row.filled ? CGRectMake(0, 0, row.size.width, row.size.height) : CGRectMake(3, 3, 5, 5);
        EXPECT_TRUE(CGRectEqualToRect(child->frame(), expected));
        EXPECT_FALSE(flipped->clipsToBounds());
    }
}

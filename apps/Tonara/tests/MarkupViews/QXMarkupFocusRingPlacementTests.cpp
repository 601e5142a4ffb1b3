// QXMarkupFocusRingPlacementTests: where a focus glow's views go (with and without a popover-shaped host), the glow
// cut at a scroll view's edge or hidden with its source scrolled away, and geometry changes followed once per pass
// or right after the animation driver's frame, scrolls at once, a replaced source latched anew, and the glow's image
// kept through its layer's display.
#include <memory>
#include <vector>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/System/WindowServerScene.h"

#include "FocusGlowClipView.h"
#include "FocusGlowOverlayView.h"
#include "FocusRingTesting.h"
#include "QXAfterAnimationTick.h"
#include "QXAnimationDriver.h"
#include "QXDrawView.h"
#include "QXInfo.h"
#include "TNQXShapeMask.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::ClipView;
using platform::appkit::ScrollView;
using platform::appkit::View;

namespace {

// Compares the four numbers one by one, so a failure tells which of them is off. EXPECT_DOUBLE_EQ
// allows only rounding noise in the last places. A failure is reported at a line in here, so in a
// test with several blocks the SCOPED_TRACE around the call is what tells them apart.
void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

// A null target view stands for the window's own coordinates. The source and the glow's views sit
// under different parents, so their rectangles can be compared only after this conversion.
CGRect inWindow(const View& view)
{
    return view.convertRectToView(view.bounds(), nullptr);
}

// Subviews are listed back to front, so a higher index is nearer the viewer. A view that is not a
// child gives the number of subviews, one past the last real index, and not an error.
size_t indexIn(const View& parent, const View& child)
{
    const auto& subviews = parent.subviews();
    for (size_t i = 0; i < subviews.size(); ++i)
        if (subviews[i].get() == &child)
            return i;
    return subviews.size();
}

// A content view cut to a popover's outline, as the material container is; it records whom it cut.
class ShapedHost : public View, public TNQXPopoverMaskSyncing {
public:
    using View::View;
    // The recorded pointers own nothing and serve to compare identity only; once a ring has gone,
    // the views it had cut may be gone too.
    void syncPopoverMask(View& view) override { synced.push_back(&view); }
    std::vector<View*> synced;
};

// A ring that shows for its source whenever asked: it draws always, and the source is first responder.
std::shared_ptr<QXMarkupFocusRingView> showingRing(FocusScene& scene, View& source)
{
    // The source has to be in its window already, and owned by a shared_ptr, as shared_from_this()
    // below needs. Drawing always makes Tab navigation unnecessary, and the refresh at the end
    // evaluates the ring at once, so tests can look at its views without a pass of the run loop.
    auto ring = bindRing(source);
    ring->setAlwaysDrawsFocusRing(true);
    scene.window->makeFirstResponder(source.shared_from_this());
    ring->refreshFocus();
    return ring;
}

// A 200 x 100 scroll view at (50, 100) whose 200 x 1000 document holds the source at (20, y).
struct ScrolledSource : FocusScene {
    explicit ScrolledSource(CGFloat y)
    {
        // The source joins the window before the ring is bound and focused, so the first glow is
        // already placed against the scroll view. The members declared below exist by now, as
        // their initialisers run before this body.
        scroll->setDocumentView(document);
        window->contentView()->addSubview(scroll);
        target->setFrame(CGRectMake(20, y, 100, 30));
        document->addSubview(target);
        ring = showingRing(*this, *target);
    }
    std::shared_ptr<ScrollView> scroll = ScrollView::create(CGRectMake(50, 100, 200, 100));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 200, 1000));
    std::shared_ptr<FocusableView> target = std::make_shared<FocusableView>(CGRectZero);
    // Declared last and so released first, while the views here and the window of the base still
    // exist.
    std::shared_ptr<QXMarkupFocusRingView> ring;
};

} // namespace

TEST(QXMarkupFocusRingPlacement, TheGlowsViewsGoHighInTheWindowBelowTheSourceOrOnTop)
{
    {
        SCOPED_TRACE("the source a subview of the content view: the glow right below it");
        FocusScene scene;
        // A sibling above the source, so that "right below the source" and "near the top" are
        // different places in the list.
        auto later = View::create(CGRectMake(0, 0, 10, 10));
        scene.window->contentView()->addSubview(later);
        auto ring = showingRing(scene, *scene.source);
        const auto& content = *scene.window->contentView();
        ASSERT_TRUE(ring->loadedScrollClip());
        EXPECT_EQ(ring->loadedScrollClip()->superview().get(), &content);
        // If the source starts at index 0, the clip inserted below it takes 0 and pushes the
        // source to 1, and 0 + 1 matches.
        EXPECT_EQ(indexIn(content, *ring->loadedScrollClip()) + 1, indexIn(content, *scene.source));
        EXPECT_EQ(ring->loadedGlowView()->superview(), ring->loadedScrollClip());
        EXPECT_FALSE(ring->loadedGlowClip());
    }
    {
        SCOPED_TRACE("the source deeper down: the glow above everything");
        FocusScene scene;
        auto box = View::create(CGRectMake(10, 10, 300, 200));
        scene.window->contentView()->addSubview(box);
        box->addSubview(scene.source);
        // Added after the box, so the box is not the topmost subview: a glow put merely right
        // above the box would fail the check for the last place.
        scene.window->contentView()->addSubview(View::create(CGRectMake(0, 0, 10, 10)));
        auto ring = showingRing(scene, *scene.source);
        EXPECT_EQ(scene.window->contentView()->subviews().back(), ring->loadedScrollClip());
    }
}

// The screen's display cycle displays every layer marked for it, a new one first of all: the overlay keeps the ring's
// image through it rather than painting its own empty drawing over it.
TEST(QXMarkupFocusRingPlacement, TheGlowsImageOutlivesTheDisplayOfItsLayer)
{
    FocusScene scene;
    auto overlay = FocusGlowOverlayView::create();
    overlay->setFrame(CGRectMake(10, 10, 40, 20));
    overlay->setHidden(false);
    overlay->setAlphaValue(1);
    scene.window->contentView()->addSubview(overlay);
    auto glow = platform::graphics::Bitmap::create(40, 20).value();
    {
        // The inner block ends the drawing context before the bitmap it draws into is moved away
        // and frozen.
        platform::graphics::CairoDrawingContext context(glow, 1);
        context.setFillColor(platform::graphics::Color::sRGB(0, 0.4, 1));
        context.beginPath();
        context.addRect(CGRectMake(0, 0, 40, 20));
        context.fillPath();
    }
    const auto image = platform::graphics::Bitmap::freeze(std::move(glow));
    const auto& layer = overlay->layer();
    ASSERT_TRUE(layer);
    // The image goes straight onto the layer, past the overlay's own drawing; a display that
    // painted would put something else in its place.
    layer->setContents(image);
    layer->displayIfNeeded();
    EXPECT_EQ(layer->contents(), image) << "the first display";
    // The first display used up the layer's mark, so it is set again; otherwise the next
    // displayIfNeeded() would have nothing to do and prove nothing.
    overlay->setNeedsDisplay(true);
    layer->displayIfNeeded();
    EXPECT_EQ(layer->contents(), image) << "a display asked for later";
}

TEST(QXMarkupFocusRingPlacement, APopoverShapedHostClipsTheGlowToItsOutline)
{
    {
        SCOPED_TRACE("a host that cuts to the popover's outline itself");
        FocusScene scene;
        auto host = std::make_shared<ShapedHost>(CGRectMake(0, 0, 400, 300));
        // This replaces the content view the source was in; the scene still owns the source, which
        // goes into the panel below.
        scene.window->setContentView(host);
        auto panel = View::create(CGRectMake(30, 40, 300, 200));
        host->addSubview(panel);
        panel->addSubview(scene.source);
        host->addSubview(View::create(CGRectMake(0, 0, 10, 10)));
        auto ring = showingRing(scene, *scene.source);
        ASSERT_TRUE(ring->loadedGlowClip());
        EXPECT_EQ(host->subviews().back(), ring->loadedGlowClip()) << "above all others";
        // The clip takes the panel's frame, (30, 40, 300, 200), and not the host's whole 400 x
        // 300. The panel is here both the source's superview and the host's direct child, so the
        // test does not tell those two apart.
        expectRect(ring->loadedGlowClip()->frame(), panel->frame());
        EXPECT_EQ(ring->loadedScrollClip()->superview(), ring->loadedGlowClip());
        EXPECT_EQ(ring->loadedGlowView()->superview(), ring->loadedScrollClip());
        ASSERT_FALSE(host->synced.empty());
        // The host is handed the innermost view, the overlay that carries the glow, and not one of
        // the two clips around it.
        EXPECT_EQ(host->synced.back(), ring->loadedGlowView().get());
        // The overlay stays centred on the source wherever the clips sit.
        expectRect(inWindow(*ring->loadedGlowView()), CGRectInset(inWindow(*scene.source), -20, -20));

        // A weak pointer, so the test does not keep the clip alive itself. It expires only if the
        // host's list of subviews has let go of the clip as well.
        std::weak_ptr<View> glowClip = ring->loadedGlowClip();
        ring.reset();
        EXPECT_TRUE(glowClip.expired()) << "a ring that goes leaves none of its views in the host";
    }
    {
        SCOPED_TRACE("a host whose popover background is a shape layer");
        FocusScene scene;
        auto panel = View::create(CGRectMake(30, 40, 300, 200));
        scene.window->contentView()->addSubview(panel);
        panel->addSubview(scene.source);
        // The content view is a plain one this time and cannot cut anything itself, so the outline
        // has to come from this background's shape layer.
        auto background = std::make_shared<QXDrawView>(CGRectMake(0, 0, 400, 300));
        background->setVlName("popoverBackground");
        auto shape = platform::quartz::ShapeLayer::create();
        shape->setFrame(CGRectMake(0, 0, 400, 300));
        platform::graphics::Path outline;
        outline.addRect(CGRectMake(10, 10, 380, 280));
        shape->setPath(outline);
        background->setLayer(shape);
        // Below with no sibling named puts the background behind all other subviews, under the
        // panel that holds the source.
        scene.window->contentView()->addSubview(background, platform::appkit::WindowOrderingMode::Below, nullptr);
        auto ring = showingRing(scene, *scene.source);
        ASSERT_TRUE(ring->loadedGlowClip());
        EXPECT_EQ(ring->loadedGlowClip()->superview(), scene.window->contentView());
        const auto& layer = ring->loadedGlowView()->layer();
        ASSERT_TRUE(layer);
        // Only the kind of mask is checked here, not the path it holds.
        EXPECT_TRUE(std::dynamic_pointer_cast<platform::quartz::ShapeLayer>(layer->mask())) << "masked to the outline";
    }
}

TEST(QXMarkupFocusRingPlacement, AScrollViewsEdgeCutsTheGlowOnlyWhereItCutsTheSource)
{
    {
        SCOPED_TRACE("partly under the top edge: cut there, spilling past the others");
        ScrolledSource scene(80);   // 80...110 in a view showing 0...100
        ASSERT_TRUE(scene.ring->showingGlow());
        const auto& clip = *scene.ring->loadedScrollClip();
        EXPECT_FALSE(clip.isHidden());
        const CGRect visible = inWindow(clip);
        const CGRect scrollArea = inWindow(*scene.scroll->contentView());
        // The window's y grows upwards, so the top edge is the maximum. In the document's
        // coordinates the overlay spans 60...130 (the source's 80...110 and 20 more at each end)
        // and the visible part ends at 100, so the top 30 points are cut. At the left and bottom
        // the clip must reach past the scroll area, by whatever amount.
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(visible), CGRectGetMaxY(scrollArea));
        EXPECT_LT(CGRectGetMinX(visible), CGRectGetMinX(scrollArea));
        EXPECT_LT(CGRectGetMinY(visible), CGRectGetMinY(scrollArea));
        expectRect(inWindow(*scene.ring->loadedGlowView()), CGRectInset(inWindow(*scene.target), -20, -20));
    }
    {
        SCOPED_TRACE("wholly inside: the glow spills past every edge");
        ScrolledSource scene(40);
        const CGRect visible = inWindow(*scene.ring->loadedScrollClip());
        // The source spans 40...70 and its overlay 20...90, and the clip must trim none of that.
        EXPECT_TRUE(CGRectContainsRect(visible, inWindow(*scene.ring->loadedGlowView())));
    }
    {
        SCOPED_TRACE("scrolled out of sight: no glow, though the ring still shows");
        ScrolledSource scene(500);
        // Two separate states: showingGlow() follows the focus and stays true, while the hidden
        // clip alone takes the glow out of sight. The source at 500...530 is far from the visible
        // 0...100.
        EXPECT_TRUE(scene.ring->showingGlow());
        EXPECT_TRUE(scene.ring->loadedScrollClip()->isHidden());
    }
}

TEST(QXMarkupFocusRingPlacement, ScrollingMovesTheGlowAtOnce)
{
    ScrolledSource scene(40);
    const CGRect before = inWindow(*scene.ring->loadedGlowView());
    // Scrolling 30 points up an unflipped document shifts its content 30 points down in the
    // window. The source at 40...70 stays inside the new visible range of 30...130, so the glow
    // only has to move.
    scene.scroll->contentView()->scrollToPoint(CGPointMake(0, 30));
    scene.scroll->reflectScrolledClipView();
    const CGRect after = inWindow(*scene.ring->loadedGlowView());
    EXPECT_DOUBLE_EQ(after.origin.y, before.origin.y - 30) << "before any pass of the run loop";
    expectRect(after, CGRectInset(inWindow(*scene.target), -20, -20));
    // A scroll is followed in two steps: the position at once, and the complete update in the next
    // pass of the run loop, which clears the pending mark.
    EXPECT_TRUE(scene.ring->hasPendingGlowUpdate()) << "the full update still follows";
    scene.world.runUntilIdle();
    EXPECT_FALSE(scene.ring->hasPendingGlowUpdate());
}

TEST(QXMarkupFocusRingPlacement, ABurstOfGeometryChangesCostsOneUpdatePerPass)
{
    FocusScene scene;
    auto ring = showingRing(scene, *scene.source);
    auto& renderer = RecordingRenderers::of(*ring);
    // Showing the ring has rendered already, so the checks below count from here and not from
    // zero.
    const size_t renders = renderer.count("render");

    scene.source->setFrameSize(CGSizeMake(110, 30));
    scene.source->setFrameSize(CGSizeMake(120, 30));
    scene.source->setFrameOrigin(CGPointMake(60, 50));
    // Posted by hand, with the window's frame unchanged: a fourth notice in the burst beside two
    // sizes and an origin, and one that comes from the window and not from the source.
    platform::observation::NotificationCenter::defaultCenter().post(platform::appkit::kWindowDidResizeNotification, scene.window);
    EXPECT_EQ(renderer.count("render"), renders) << "nothing inside the notices";
    // The notices leave only a mark that the source must be captured again; the single update in
    // the next pass uses it up.
    EXPECT_TRUE(ring->pendingRecapture());

    scene.world.runUntilIdle();
    EXPECT_EQ(renderer.count("render"), renders + 1);
    EXPECT_FALSE(ring->pendingRecapture());
    expectRect(inWindow(*ring->loadedGlowView()), CGRectInset(inWindow(*scene.source), -20, -20));

    scene.world.runUntilIdle();
    EXPECT_EQ(renderer.count("render"), renders + 1) << "nothing more without a change";
}

namespace {

// An object of the animation driver that moves the source on every frame.
struct Mover final : QXAnimationTarget {
    // Has to be set before the driver starts the object, as calling an empty std::function throws.
    std::function<void()> onFrame;
    bool animateFrame(double, bool) override
    {
        onFrame();
        return false;
    }
};

} // namespace

TEST(QXMarkupFocusRingPlacement, ChangesDuringAnAnimationFrameAreFollowedRightAfterIt)
{
    auto screens = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
    platform::check(screens.ok(), "scene");
    // A screen of 60 frames a second gives the driver its pace. It is set before the scene is made
    // and taken back after the inner block has destroyed the scene, so later tests in this process
    // do not meet it.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(screens.value()));
    {
        FocusScene scene;
        auto ring = showingRing(scene, *scene.source);
        auto& renderer = RecordingRenderers::of(*ring);
        const size_t renders = renderer.count("render");
        auto mover = std::make_shared<Mover>();
        CGFloat width = 100;
        size_t rendersAtFrameEnd = 0;
        bool observerMade = false;
        mover->onFrame = [&] {
            rendersAtFrameEnd = renderer.count("render");
            width += 10;
            scene.source->setFrameSize(CGSizeMake(width, 30));
            scene.source->setFrameSize(CGSizeMake(width + 1, 30));
            // Once true it stays true, so a pending update seen in one frame is not forgotten in
            // the next.
            observerMade = observerMade || ring->hasPendingGlowUpdate();
        };
        // Any ring's first update wraps the frame step; this process may not have had one yet.
        installAnimationTickHook();
        QXAnimationDriver::driver()->startAnimatingObject(mover);
        // A frame at 60 a second lasts about 16.7 ms, so 17 ms is just enough for one.
        scene.world.advance(17ms);
        // The mover's function refers to locals of this block, so the driver must let go of it
        // before the block ends.
        QXAnimationDriver::driver()->stopAnimatingObject(mover.get());
        EXPECT_FALSE(observerMade) << "inside a frame the update waits for the frame's end, not the run loop";
        EXPECT_EQ(renderer.count("render"), renders + 1);
        EXPECT_EQ(rendersAtFrameEnd, renders) << "not within the frame";
        // The later of the frame's two sizes counts: after one frame width is 110, the source 111
        // and the overlay 151, with 20 points more on each side.
        EXPECT_DOUBLE_EQ(inWindow(*ring->loadedGlowView()).size.width, width + 1 + 40);
        drainAfterAnimationTick();
    }
    platform::appkit::Screen::setScene(nullptr);
}

TEST(QXMarkupFocusRingPlacement, ASourceReplacedWhileTheGlowShowsIsLatchedAnew)
{
    // A ring the markup placed beside its source takes the topmost sibling.
    FocusScene scene;
    auto row = View::create(CGRectMake(20, 20, 300, 100));
    scene.window->contentView()->addSubview(row);
    auto ring = QXMarkupFocusRingView::create(CGRectMake(0, 0, 10, 10));
    row->addSubview(ring);
    auto first = std::make_shared<FocusableView>(CGRectMake(0, 0, 100, 30));
    row->addSubview(first);
    // The ring was added first and covers nothing, so the sibling above it is its source.
    // resolvedSource() answers from the present siblings, while latchedSourceView() is the one the
    // shown glow was made for.
    EXPECT_EQ(ring->resolvedSource(), first);
    ring->setAlwaysDrawsFocusRing(true);
    scene.window->makeFirstResponder(first);
    ring->refreshFocus();
    ASSERT_TRUE(ring->showingGlow());
    EXPECT_EQ(ring->latchedSourceView(), first);

    auto second = std::make_shared<FocusableView>(CGRectMake(0, 40, 150, 40));
    row->addSubview(second);
    auto& renderer = RecordingRenderers::of(*ring);
    const size_t cleared = renderer.count("clear capture");
    // Adding the second view changes which sibling is topmost; this layout is where the ring is
    // made to compare its latched source with the present one.
    ring->layout();
    EXPECT_EQ(ring->latchedSourceView(), second);
    EXPECT_GT(renderer.count("clear capture"), cleared) << "captured again";
    ASSERT_TRUE(renderer.captured);
    // The capture has the source's own width, without the 40 points the overlay adds around it.
    EXPECT_EQ(renderer.captured->width, 150);
    expectRect(inWindow(*ring->loadedGlowView()), CGRectInset(inWindow(*second), -20, -20));

    // The new source's own changes now reach the ring; the old one's no longer do.
    first->setFrameSize(CGSizeMake(90, 30));
    // Checked before the second view changes, since after that the pending mark would no longer
    // tell whose change had set it.
    EXPECT_FALSE(ring->hasPendingGlowUpdate());
    second->setFrameSize(CGSizeMake(160, 40));
    EXPECT_TRUE(ring->hasPendingGlowUpdate());
    scene.world.runUntilIdle();
    EXPECT_EQ(renderer.captured->width, 160);
}

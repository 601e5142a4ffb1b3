// QXReorderDragOverlayTests: the snapshot's rectangle and drawing, the stacked ghost (size, cascade, alphas, shadows)
// in its click-through window at the dragging level, the Shift-slowed animations, a second screen's window with a
// shadowless copy, a release over another application, the tear-down, and the lift of a held row.
#include "QXReorderDragOverlay.h"

#include <chrono>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/ViewShadow.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/System/WindowList.h"
#include "platform/System/WindowServerScene.h"

#include "ModifierFlagMonitor.h"
#include "QXView.h"
#include "QXViewLookups.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::ImageView;
using platform::appkit::Pointer;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;
using Snapshot = QXReorderDragOverlay::RowSnapshot;

namespace {

// Being both a view and a QXCollectionView is what makes this the list that a row's snapshot
// rectangle is worked out against.
class Collection : public QXView, public QXCollectionView {
public:
    using QXView::QXView;
};

std::shared_ptr<const platform::graphics::Bitmap> image(int width, int height)
{
    auto bitmap = platform::graphics::Bitmap::create(width, height);
    platform::check(bitmap.ok(), "a bitmap");
    return std::make_shared<const platform::graphics::Bitmap>(std::move(bitmap.value()));
}

// Rows 100 by 20, stacked upwards on the screen from (`x`, `y`): the first is the top one.
std::vector<Snapshot> rows(int count, CGFloat x = 100, CGFloat y = 600)
{
    std::vector<Snapshot> snapshots;
    // Screen y grows upwards, so rows further down have a smaller y: three rows from 600 stand at
    // 600, 580 and 560.
    for (int i = 0; i < count; ++i)
        snapshots.push_back({image(100, 20), CGRectMake(x, y - 20 * i, 100, 20)});
    return snapshots;
}

// One or two screens side by side; the overlay and the pointer clean before and after.
struct Overlay : ::testing::Test {
    Overlay() { useScreens(R"([{"frame": [0, 0, 1440, 900], "displayID": 1}])"); }
    ~Overlay() override
    {
        // The overlay is one object shared by the tests, so whatever a test left is taken down
        // here while `world` still exists. The second on the clock lets fades and other pending
        // work run out before the modifier keys and the screen scene are reset for the next test.
        overlay.tearDown();
        overlay.dropLiftGhost();
        world.advance(1s);
        ModifierFlagMonitor::shared().modifiersPressed.set(0);
        Screen::setScene(nullptr);
    }
    void useScreens(const std::string& screens)
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": )" + screens + "}");
        platform::check(scene.ok(), "the test scene");
        Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    }
    static std::optional<platform::graphics::Shadow> shadowOf(const View& view) { return platform::appkit::shadow(view); }

    platform::testing::World world;
    QXReorderDragOverlay& overlay = QXReorderDragOverlay::shared();
};

} // namespace

TEST_F(Overlay, ASnapshotReachesFortyPointsRightButNeverPastItsListsSuperview)
{
    auto host = View::create(CGRectMake(0, 0, 260, 100));
    auto collection = std::make_shared<Collection>(CGRectMake(0, 0, 200, 100));
    host->addSubview(collection);
    struct Case {
        const char* name;
        CGFloat width;
        CGFloat snapped;
    };
    // A row asks for its width plus 40, capped at the superview's 260 and never less than its own
    // width: 150 gives 190, 230 would give 270 and stops at 260, and 270 stays 270. The
    // collection's own edge at 200 is no limit.
    for (const Case& each : {Case{"room for all forty", 150, 190}, Case{"stopped at the superview's edge", 230, 260},
             Case{"past the edge already: its bounds", 270, 270}}) {
        SCOPED_TRACE(each.name);
        auto row = View::create(CGRectMake(0, 0, each.width, 20));
        collection->addSubview(row);
        EXPECT_EQ(reorderSnapshotRect(*row).size.width, each.snapped);
        row->removeFromSuperview();
    }
    auto loose = View::create(CGRectMake(0, 0, 150, 20));
    EXPECT_EQ(reorderSnapshotRect(*loose).size.width, 150) << "outside a list: the bounds";

    auto row = View::create(CGRectMake(0, 0, 150, 20));
    collection->addSubview(row);
    // Clipping is turned on so the test can tell that taking a snapshot, which may reach past the
    // list's edge, leaves the setting as it found it.
    collection->setClipsToBounds(true);
    auto snapshot = reorderSnapshot(*row);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->image->width(), 190);
    EXPECT_EQ(snapshot->image->height(), 20);
    EXPECT_TRUE(collection->clipsToBounds()) << "clipping given back";
    auto empty = View::create(CGRectMake(0, 0, 0, 20));
    EXPECT_FALSE(reorderSnapshot(*empty));
}

TEST_F(Overlay, ThreeRowsStackInACascadeInAClickThroughWindowAtTheDraggingLevel)
{
    const auto snapshots = rows(3);
    // The grab point is 50 points right of and 10 above the lead row's origin at (100, 600). The
    // ghost keeps that offset, which the last check of this test relies on.
    ASSERT_TRUE(overlay.begin(snapshots, false, CGPointMake(150, 610), CGPointMake(150, 610), 8));
    ASSERT_EQ(overlay.dragWindows().size(), 1u);
    const auto& window = overlay.dragWindows().front();
    EXPECT_EQ(window->level(), CGWindowLevelForKey(kCGDraggingWindowLevelKey));
    EXPECT_TRUE(window->ignoresMouseEvents());
    EXPECT_FALSE(window->isOpaque());
    EXPECT_FALSE(window->hasShadow());
    EXPECT_FALSE(window->canBecomeKeyWindow());
    EXPECT_FALSE(window->canBecomeMainWindow());
    EXPECT_EQ(window->collectionBehavior(), platform::appkit::WindowCollectionBehavior((1 << 0) | (1 << 6) | (1 << 8)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRectMake(0, 0, 1440, 900)));

    // Two rows behind the lead add 8 points each, both ways: 100 + 16 by 20 + 16. The extra height
    // lies below the lead, so the ghost's origin is at 600 - 16 = 584 and the lead image starts at
    // y 16 inside it.
    EXPECT_EQ(overlay.ghostSize(), CGSizeMake(116, 36)) << "16 points wider and higher than the lead row";
    auto ghost = overlay.ghostView(*window);
    ASSERT_TRUE(ghost);
    EXPECT_TRUE(CGRectEqualToRect(ghost->frame(), CGRectMake(100, 584, 116, 36))) << "each image over its row";
    const auto& images = overlay.stackImageViews();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(ghost->subviews().back(), images[0]) << "the lead image on top";
    EXPECT_EQ(images[0]->alphaValue(), 0.9);
    EXPECT_EQ(images[1]->alphaValue(), 0.6);
    EXPECT_EQ(images[2]->alphaValue(), 0.6);
    // The second row stood at screen y 580, and 580 - 584 = -4 in the ghost, so the stack begins
    // exactly over the list and slides from there.
    EXPECT_EQ(images[1]->frame().origin, CGPointMake(0, -4)) << "where its row was, before the spread";
    EXPECT_EQ(shadowOf(*images[0])->blurRadius, 6) << "a mouse drag's lighter shadow";
    // Longer than the 0.12 s of an animation, so the cascade has settled: the images stand at (0,
    // 16), (8, 8) and (16, 0), one step right and one down from each to the next.
    world.advance(200ms);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(images[i]->frame().origin, CGPointMake(8.0 * double(i), 16 - 8.0 * double(i))) << i;

    overlay.move(CGPointMake(300, 400));
    // From the grab at (150, 610) the pointer went 150 right and 210 down, which takes the ghost's
    // origin from (100, 584) to (250, 374).
    EXPECT_TRUE(CGRectEqualToRect(ghost->frame(), CGRectMake(250, 374, 116, 36))) << "the grab's offset kept";
}

TEST_F(Overlay, AnimationsLastFourTimesLongerWhileShiftAloneIsHeld)
{
    using M = ModifierFlagMonitor;
    struct Case {
        uint64_t held;
        double seconds;
    };
    // Shift together with Command gives the plain 0.12, while the bit 1 << 16 beside Shift is
    // disregarded and leaves 0.48, four times 0.12.
    for (const Case& each : {Case{0, 0.12}, Case{M::kShiftKeyMask, 0.48}, Case{M::kShiftKeyMask | M::kCommandKeyMask, 0.12},
             Case{M::kShiftKeyMask | (uint64_t(1) << 16), 0.48}}) {
        M::shared().modifiersPressed.set(each.held);
        EXPECT_EQ(QXReorderDragOverlay::animationDuration(), each.seconds) << each.held;
    }
}

TEST_F(Overlay, AGhostNearingASecondScreenOpensAWindowThereWithAShadowlessCopy)
{
    useScreens(R"([{"frame": [0, 0, 1440, 900], "displayID": 1}, {"frame": [1440, 0, 1280, 800], "displayID": 2}])");
    ASSERT_TRUE(overlay.begin(rows(2), false, CGPointMake(150, 610), CGPointMake(150, 610), 8));
    EXPECT_EQ(overlay.dragWindows().size(), 1u);
    // Two rows make the ghost 108 wide and the grab is 50 in: at 1300 it spans 1250 to 1358, 82
    // short of 1440. At 1370 it ends at 1428, and those 12 points are close enough for the second
    // window.
    overlay.move(CGPointMake(1300, 610));   // the ghost ends 82 points short of the second screen
    EXPECT_EQ(overlay.dragWindows().size(), 1u);
    overlay.move(CGPointMake(1370, 610));   // 12 points short: within reach
    ASSERT_EQ(overlay.dragWindows().size(), 2u);
    const auto& second = overlay.dragWindows()[1];
    EXPECT_TRUE(CGRectEqualToRect(second->frame(), CGRectMake(1440, 0, 1280, 800)));
    auto clone = overlay.ghostView(*second);
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->subviews().size(), 2u);
    for (const auto& image : clone->subviews())
        EXPECT_FALSE(shadowOf(*image)) << "the copy casts no shadow";
    // A ghost's frame counts from the corner of its own window's screen, so the copy stands at
    // 1320 - 1440 = -120. At 108 wide it is still wholly left of the second window, ready before
    // the ghost crosses over.
    EXPECT_EQ(clone->frame().origin.x, 1320 - 1440) << "the same screen place, in the second window";
    EXPECT_EQ(overlay.ghostView(*overlay.dragWindows()[0])->frame().origin.x, 1320);
}

TEST_F(Overlay, AReleaseOverAnotherApplicationFinishesTheDragAndNothingStaysAfterTheTearDown)
{
    int finished = 0;
    ASSERT_TRUE(overlay.begin(rows(1), true, CGPointMake(150, 610), CGPointMake(150, 610), 8));
    // The callback is set after `begin` and counts how often the drag is reported finished; the
    // release must give one call, with the overlay already torn down when the test looks.
    overlay.endCurrentDrag = [&] { ++finished; };
    EXPECT_TRUE(overlay.hasEventMonitors());
    EXPECT_EQ(overlay.ghostSize(), CGSizeMake(100, 20)) << "one row: no stack extra";
    Pointer::press(0);
    Pointer::moveTo(CGPointMake(700, 300));
    world.runUntilIdle();
    ASSERT_EQ(overlay.dragWindows().size(), 1u);
    EXPECT_EQ(overlay.ghostView(*overlay.dragWindows().front())->frame().origin, CGPointMake(650, 290))
        << "the global monitor carries the ghost: the drag window lets the pointer through";
    EXPECT_EQ(finished, 0);
    Pointer::release(0);
    world.runUntilIdle();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(overlay.isActive());
    EXPECT_TRUE(overlay.dragWindows().empty());
    EXPECT_FALSE(overlay.hasEventMonitors());

    ASSERT_TRUE(overlay.begin(rows(1), false, CGPointMake(150, 610), CGPointMake(150, 610), 8));
    // The window and ghost are held here because the overlay lets go of its own on tear-down;
    // otherwise their state could not be looked at afterwards.
    auto window = overlay.dragWindows().front();
    auto ghost = overlay.ghostView(*window);
    overlay.tearDown();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(ghost->superview());
    overlay.move(CGPointMake(1000, 300));
    EXPECT_TRUE(overlay.dragWindows().empty()) << "a move after the tear-down does nothing";
    EXPECT_FALSE(overlay.begin({}, false, {}, {}, 8));
    EXPECT_FALSE(overlay.begin({Snapshot{nullptr, CGRectMake(0, 0, 10, 10)}}, false, {}, {}, 8)) << "no usable first image";
}

TEST_F(Overlay, AHeldRowLiftsInPlaceWithItsShadowFadingInAndADragTakesTheStrongerShadow)
{
    auto window = Window::create(CGRectMake(100, 500, 300, 200));
    const Snapshot held{image(100, 20), CGRectMake(150, 600, 100, 20)};
    overlay.lift(held, *window);
    auto lifted = overlay.liftGhost();
    ASSERT_TRUE(lifted);
    EXPECT_EQ(lifted->superview(), window->contentView());
    // Screen (150, 600) less the window's origin (100, 500) gives (50, 100) in the content view.
    EXPECT_TRUE(CGRectEqualToRect(lifted->frame(), CGRectMake(50, 100, 100, 20)));
    auto image = std::dynamic_pointer_cast<ImageView>(lifted->subviews().front());
    ASSERT_TRUE(image && image->layer());
    auto fade = std::dynamic_pointer_cast<const platform::quartz::BasicAnimation>(image->layer()->animationForKey("qxLiftFadeIn"));
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyPath(), "shadowOpacity");
    EXPECT_EQ(fade->duration(), 0.12);
    EXPECT_EQ(shadowOf(*image)->blurRadius, 8);
    ModifierFlagMonitor::shared().modifiersPressed.set(ModifierFlagMonitor::kShiftKeyMask);
    overlay.lift(held, *window);
    auto slowed = std::dynamic_pointer_cast<ImageView>(overlay.liftGhost()->subviews().front());
    EXPECT_EQ(slowed->layer()->animationForKey("qxLiftFadeIn")->duration(), 0.48) << "Shift alone slows the fade";
    EXPECT_FALSE(lifted->superview()) << "a new lift replaces the earlier ghost";
    lifted = overlay.liftGhost();
    ModifierFlagMonitor::shared().modifiersPressed.set(0);

    // The lift ghost is still up when the drag begins, and the stack's lead image has its radius
    // of 8; in the three-row test, where nothing was lifted first, the same false flag gave 6.
    ASSERT_TRUE(overlay.begin({held}, false, CGPointMake(160, 610), CGPointMake(160, 610), 8));
    EXPECT_EQ(shadowOf(*overlay.stackImageViews().front())->blurRadius, 8) << "a touch drag keeps the lift's shadow";
    EXPECT_FALSE(overlay.liftGhost()) << "the drag ghost takes over";
    overlay.lift(held, *window);
    EXPECT_FALSE(overlay.liftGhost()) << "no lift during a drag";
    // The overlay forgets the lift ghost at once, yet its view stays until the fade is over, which
    // is why `lifted` was fetched again above and is looked at after 200 ms.
    world.advance(200ms);
    EXPECT_FALSE(lifted->superview()) << "faded out and gone";
}

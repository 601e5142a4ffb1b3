// StatusItemReplicantTests: refreshes of an item's copies on the virtual clock (none with one screen, at most one a
// second with one trailing, one per main-queue turn however many asks, put off while markup glides but never for
// long, at once on a new main screen, 60 a second through an animation window that a second ask extends, all of it
// stopped by hiding the item) and one drawing of the item shared by every copy of a refresh.
#include "StatusItemReplicantUpdater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/AppKit/StatusItemReplicants.h"

#include "QXAnimationDriver.h"
#include "StatusItemReplicantOverrides.h"
#include "StatusItemTesting.h"
#include "TNStatusBarButton.h"

using namespace platform::appkit;
using namespace status_item_testing;
using namespace std::chrono_literals;

namespace {

// An item with its updater, the replacements installed, the platform's counts at 0.
struct ItemWithCopies {
    // At a width of 30 the button's bounds are the 30 by 24 points that the snapshot tests below
    // ask for.
    std::shared_ptr<StatusItem> item = StatusBar::systemStatusBar().statusItemWithLength(30);
    std::shared_ptr<StatusItemReplicantUpdater> updater = std::make_shared<StatusItemReplicantUpdater>();

    // The order matters. The replacements go in before the button is adopted, the button has its
    // updater before the updater is attached and shown, and the counts are cleared last, so that
    // refreshes made by the set-up itself are not counted.
    ItemWithCopies()
    {
        vlDoSwizzleReplicants();
        TNStatusBarButton::adopt(*item->button());
        TNStatusBarButton::setReplicantUpdater(*item->button(), updater);
        updater->attach(item);
        updater->setVisible(true);
        StatusItemReplicants::resetCounts();
    }
    // The tests declare the world first and this second, so the item leaves the shared status bar
    // while its world still stands.
    ~ItemWithCopies() { StatusBar::systemStatusBar().removeStatusItem(item); }
};

// Stands for a markup animation that keeps going until stopped.
struct EndlessGlide : QXAnimationTarget {
    // False tells the driver that the animation is not finished, so markup counts as gliding until
    // the test calls stopAnimatingObject.
    bool animateFrame(double, bool) override { return false; }
};

// Two separate reasons for making no refresh are run through the same asks: a single screen has no
// copies, and without the platform's update method there is nothing to call.
TEST(StatusItemReplicantUpdater, NothingIsRefreshedWithOneScreenOrWithoutTheFacility)
{
    for (bool facility : {true, false}) {
        SCOPED_TRACE(facility ? "one screen" : "two screens, no copies on this system");
        StatusItemWorld world(false, facility ? 1 : 2);
        // Set before ItemWithCopies is built, because its constructor installs the replacements
        // and must find the method already missing.
        StatusItemReplicants::updateReplicantsHook().setMissing(!facility);
        ItemWithCopies copies;
        copies.updater->updateNow();
        copies.updater->setNeedsUpdate();
        // Three seconds outlast the one-second spacing, so a wrongly scheduled trailing refresh
        // would have run and been counted by now.
        world.world.advance(3s);
        vlRefreshReplicants(*copies.item);
        // With the facility missing there is no platform method to call, so this ask is made in
        // the one-screen case alone.
        if (facility)
            StatusItemReplicants::updateReplicantsHook()(*copies.item);
        EXPECT_EQ(StatusItemReplicants::updateCount(), 0);
        // The hook is static and outlasts this world. It is made present again, and the
        // replacements are then installed once more, so that later tests find them in place.
        StatusItemReplicants::updateReplicantsHook().setMissing(false);
        vlDoSwizzleReplicants();
    }
}

// The second is measured from the last refresh, not from the last ask. With a refresh at 0 ms and
// asks at 100 and 200 ms, the count is still 1 at 999 ms and becomes 2 at 1000 ms. Counting from
// the last ask would give 1200 ms.
TEST(StatusItemReplicantUpdater, ABurstLeavesOneTrailingRefreshASecondAfterTheLast)
{
    StatusItemWorld world(false, 2);
    ItemWithCopies copies;
    copies.updater->updateNow();
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);
    world.world.advance(100ms);
    copies.updater->setNeedsUpdate();
    world.world.advance(100ms);
    copies.updater->setNeedsUpdate();
    world.world.advance(799ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);
    world.world.advance(1ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
    // Both asks were served by the one trailing refresh, so three more seconds add nothing.
    world.world.advance(3s);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);

    // Invisible, the trailing work goes too.
    copies.updater->setNeedsUpdate();
    // The last refresh is three seconds old, so this ask is served without a wait and makes the
    // third. The updateNow below makes the fourth at once, and the ask after it can only wait as
    // trailing work, which hiding drops. The total therefore stays at 4.
    world.world.runUntilIdle();
    copies.updater->updateNow();
    copies.updater->setNeedsUpdate();
    copies.updater->setVisible(false);
    world.world.advance(3s);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 4);
}

// setNeedsUpdate does not refresh inside the call. It leaves work for the main queue, which is why
// the test advances by 0 ms after asking: that runs the turn without moving the clock.
TEST(StatusItemReplicantUpdater, AsksWithinOneTurnMakeOneRefreshAndALaterOneTakesTheOneTrailingRefresh)
{
    StatusItemWorld world(false, 2);
    ItemWithCopies copies;
    // Puts more than a second between the set-up and the first ask, so that ask is not held back
    // by the spacing.
    world.world.advance(2s);
    copies.updater->setNeedsUpdate();
    copies.updater->setNeedsUpdate();
    world.world.advance(0ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1) << "two asks in one turn";

    world.world.advance(300ms);
    copies.updater->setNeedsUpdate();
    world.world.advance(0ms);
    // The ask comes 300 ms after the refresh, so it is held for the remaining 700 ms.
    EXPECT_TRUE(copies.updater->hasTrailingUpdate());
    world.world.advance(200ms);
    // This ask, 500 ms after the refresh, joins the waiting one and does not move it. 500 + 499 =
    // 999 ms still shows one refresh, and the next millisecond brings the second.
    copies.updater->setNeedsUpdate();
    world.world.advance(0ms);
    world.world.advance(499ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);
    world.world.advance(1ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2) << "0.7 s after the one 0.3 s after the refresh, once";
    EXPECT_FALSE(copies.updater->hasTrailingUpdate());
    world.world.advance(3s);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
}

// Counts are checked as ranges, since whether a frame lands exactly on the end of the window
// depends on rounding 1/60 s. Half a second holds 30 frames, and the one made at once and the one
// that finds the window over bring the upper bound to 32.
TEST(StatusItemReplicantUpdater, AnAnimationWindowRefreshesEachFrameUntilItEndsAndASecondAskExtendsIt)
{
    StatusItemWorld world(false, 2);
    ItemWithCopies copies;
    copies.updater->animate(0.5);
    EXPECT_TRUE(copies.updater->isAnimating());
    world.world.advance(1s);
    const int frames = StatusItemReplicants::updateCount();
    // At once, then every 1/60 s while the window lasts, the frame that finds it over included.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 32);
    EXPECT_FALSE(copies.updater->isAnimating()) << "the window is over";

    StatusItemReplicants::resetCounts();
    copies.updater->animate(0.5);
    world.world.advance(250ms);
    // Asked 250 ms into the first window, so the end moves to 250 + 500 = 750 ms. That is 45
    // frames, or up to 47 with the two at the ends. Adding the two lengths together would give
    // about 60, and a second run of frames beside the first would also exceed the bound.
    copies.updater->animate(0.5);
    // An ask during a window is covered by the frames already coming. Two more seconds pass before
    // the count is read, so a trailing refresh left behind would show.
    copies.updater->setNeedsUpdate();
    world.world.advance(2s);
    const int extended = StatusItemReplicants::updateCount();
    EXPECT_GE(extended, 45) << "0.75 s of frames";
    EXPECT_LE(extended, 47) << "and the ask meanwhile made no refresh of its own";

    StatusItemReplicants::resetCounts();
    // The last frame was at about 0.75 s and the clock now stands at 2.25 s, so the one-second
    // spacing is over and the ask is served in this very turn.
    copies.updater->animate(0);
    world.world.advance(0ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1) << "no window: an ordinary ask, refreshed at once a second after the last frame";
    EXPECT_FALSE(copies.updater->isAnimating());
}

// Hiding has to cancel two kinds of pending work, the frames of a window and the single trailing
// refresh, and each is set up and checked in turn. The inner block ends the two-screen world
// before the one-screen world is built.
TEST(StatusItemReplicantUpdater, HidingStopsTheFramesAndTheTrailingRefreshAndOneScreenStartsNothing)
{
    {
        StatusItemWorld world(false, 2);
        ItemWithCopies copies;
        copies.updater->animate(5);
        world.world.advance(100ms);
        copies.updater->setVisible(false);
        EXPECT_FALSE(copies.updater->isAnimating());
        const int shown = StatusItemReplicants::updateCount();
        // Six seconds go past the end of the five-second window, so neither a further frame nor a
        // closing one was left scheduled.
        world.world.advance(6s);
        EXPECT_EQ(StatusItemReplicants::updateCount(), shown);

        copies.updater->setVisible(true);
        copies.updater->updateNow();
        copies.updater->setNeedsUpdate();
        // The trailing work exists only once the queue has taken the ask. The updateNow before it
        // ensures that the ask falls within a second of a refresh and has to wait.
        world.world.advance(0ms);
        ASSERT_TRUE(copies.updater->hasTrailingUpdate());
        copies.updater->setVisible(false);
        EXPECT_FALSE(copies.updater->hasTrailingUpdate());
    }

    StatusItemWorld single(false, 1);
    ItemWithCopies alone;
    // With one screen the window does not even open, so no timer runs for copies that do not
    // exist.
    alone.updater->animate(1);
    alone.updater->setNeedsUpdate();
    single.world.advance(3s);
    EXPECT_FALSE(alone.updater->isAnimating());
    EXPECT_FALSE(alone.updater->hasTrailingUpdate());
    EXPECT_EQ(StatusItemReplicants::updateCount(), 0);
}

// The ask comes at 1.5 s, when the one-second spacing is already over, so the glide alone holds it
// back. At 3.45 s it has waited 1.95 s and the count is still 1. At 3.55 s it has waited 2.05 s
// and has been served although the glide goes on.
TEST(StatusItemReplicantUpdater, GlidingMarkupPutsRefreshesOffForAtMostTwoSeconds)
{
    StatusItemWorld world(false, 2);
    ItemWithCopies copies;
    auto glide = std::make_shared<EndlessGlide>();
    QXAnimationDriver::driver()->startAnimatingObject(glide);
    ASSERT_TRUE(isMarkupAnimationGliding());
    // A direct updateNow is not put off by the glide. It makes the first refresh at once.
    copies.updater->updateNow();
    world.world.advance(1500ms);
    copies.updater->setNeedsUpdate();
    world.world.advance(1950ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);
    world.world.advance(100ms);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
    // The platform's own updates meanwhile wait for the updater too.
    world.world.advance(1500ms);
    // About 1.5 s after the last refresh, so again the spacing is not what holds this call. It
    // passes to the updater and waits there until the glide stops, and then makes the third
    // refresh.
    StatusItemReplicants::updateReplicantsHook()(*copies.item);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
    // The driver is shared by the whole process, so the endless animation has to be stopped here
    // or markup would go on gliding in later tests.
    QXAnimationDriver::driver()->stopAnimatingObject(glide.get());
    world.world.advance(3s);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 3);
}

// Refreshes come at 0, 500 and 1500 ms. The platform's call at 500 ms is dropped as too early, the
// same call goes through once the main screen is another one, and that refresh restarts the
// second: the call at 1000 ms is refused and the one at 1500 ms accepted.
TEST(StatusItemReplicants, ThePlatformsUpdatesWaitASecondUnlessTheMainScreenChanged)
{
    StatusItemWorld world(false, 2);
    ItemWithCopies copies;
    copies.updater->updateNow();
    // Only the platform asks from here on.
    copies.updater->setVisible(false);
    world.world.advance(500ms);
    StatusItemReplicants::updateReplicantsHook()(*copies.item);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);
    // The same two screens side by side, with the second now the main one. That change is what
    // lifts the wait.
    auto read = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900]},
        {"frame": [1440, 0, 1440, 900]}], "mainScreen": 1, "statusItemsRightEdge": 1180})");
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(read.value()));
    StatusItemReplicants::updateReplicantsHook()(*copies.item);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
    world.world.advance(500ms);
    StatusItemReplicants::updateReplicantsHook()(*copies.item);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 2);
    world.world.advance(500ms);
    StatusItemReplicants::updateReplicantsHook()(*copies.item);
    EXPECT_EQ(StatusItemReplicants::updateCount(), 3);
}

// Three screens give two copies, one for each screen besides the item's own. Both are redrawn, but
// the button is drawn once and the second copy receives the kept pixels.
TEST(StatusItemReplicants, EveryCopyOfARefreshSharesOneDrawing)
{
    StatusItemWorld world(false, 3);
    ItemWithCopies copies;
    vlRefreshReplicants(*copies.item);
    EXPECT_EQ(StatusItemReplicants::redrawCount(), 2);
    EXPECT_EQ(StatusItemReplicants::drawCount(), 1);
    // Outside a refresh nothing is kept.
    StatusItemReplicants::resetCounts();
    // Two identical requests straight to the hook cost two drawings, because the kept snapshot
    // lives only as long as the refresh that made it. Keeping it longer would show an old picture
    // after the item changes.
    auto rep = BitmapImageRep::make(30, 24, CGSizeMake(30, 24));
    StatusItemReplicants::cacheDisplayHook()(*copies.item->button(), copies.item->button()->bounds(), rep, true);
    StatusItemReplicants::cacheDisplayHook()(*copies.item->button(), copies.item->button()->bounds(), rep, true);
    EXPECT_EQ(StatusItemReplicants::drawCount(), 2);
}

// Pixels may be reused only when rectangle, subview flag and bitmap format all match the kept
// snapshot. The rows after the first change one of the three, and the drawing count then goes from
// 1 to 2.
TEST(StatusItemReplicants, ASnapshotOfAnotherRectangleFlagOrFormatIsDrawnAgain)
{
    struct Row {
        const char* name;
        CGRect rect;
        bool includeSubviews;
        uint64_t format;
        bool drawn;
    };
    const Row rows[] = {
        {"the same request", CGRectMake(0, 0, 30, 24), true, 0, false},
        {"another rectangle", CGRectMake(0, 0, 15, 24), true, 0, true},
        {"without subviews", CGRectMake(0, 0, 30, 24), false, 0, true},
        {"a bitmap of another format", CGRectMake(0, 0, 30, 24), true, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StatusItemWorld world(false, 2);
        ItemWithCopies copies;
        std::vector<uint8_t> after;
        // A second request made while the refresh runs, after the platform's own snapshot.
        StatusItemReplicants::redrawSnapshotHook().install("test request",
            [&](const auto& previous, StatusItem& item, BitmapImageRep& snapshot, View& source) {
                // The platform's own snapshot goes first, as it fills the cache that the second
                // request is tested against.
                previous(item, snapshot, source);
                // Same pixel and point size as the platform's bitmap, so the row's own change is
                // the sole difference.
                BitmapImageRep again = BitmapImageRep::make(snapshot.pixelsWide, snapshot.pixelsHigh, snapshot.size);
                again.bitmapFormat = row.format;
                // Marks the bitmap with a pattern. If the hook reported the request as served
                // without copying, these bytes would remain and the comparison with the kept
                // pixels would fail.
                std::memset(again.data.data(), 0xAB, again.data.size());
                StatusItemReplicants::cacheDisplayHook()(source, row.rect, again, row.includeSubviews);
                after = again.data;
            });
        vlRefreshReplicants(*copies.item);
        // The replacement holds references to this row's locals, so it must be taken out before
        // they go out of scope.
        StatusItemReplicants::redrawSnapshotHook().restore("test request");
        EXPECT_EQ(StatusItemReplicants::drawCount(), row.drawn ? 2 : 1);
        if (!row.drawn) {
            EXPECT_EQ(after, std::vector<uint8_t>(after.size(), 0));   // the kept pixels, not the stale ones
        }
    }
}

// A raw copy of bytes is right only if both bitmaps have the same layout and meaning, so one
// differing property is enough to refuse it, and the caller then has to draw.
TEST(StatusItemReplicants, CachedPixelsAreCopiedOnlyIntoAMatchingBitmap)
{
    const BitmapImageRep cached = [] {
        auto rep = BitmapImageRep::make(4, 2, CGSizeMake(4, 2));
        std::memset(rep.data.data(), 0x5A, rep.data.size());
        return rep;
    }();
    struct Row {
        const char* name;
        std::function<void(BitmapImageRep&)> change;
        bool copied;
    };
    // Each refused row changes the matching bitmap in one respect. The wider one has 5 pixels
    // across but keeps the size of 4 by 2 points, and the one with another point size keeps its 4
    // by 2 pixels, so pixels and points are checked separately.
    const Row rows[] = {
        {"matching", [](BitmapImageRep&) {}, true},
        {"planar", [](BitmapImageRep& rep) { rep.planar = true; }, false},
        {"wider", [](BitmapImageRep& rep) { rep = BitmapImageRep::make(5, 2, CGSizeMake(4, 2)); }, false},
        {"another format", [](BitmapImageRep& rep) { rep.bitmapFormat = 2; }, false},
        {"another colour space", [](BitmapImageRep& rep) { rep.colorSpaceName = "NSCalibratedRGBColorSpace"; }, false},
        {"another size in points", [](BitmapImageRep& rep) { rep.size = CGSizeMake(2, 1); }, false},
        {"no bitmap data", [](BitmapImageRep& rep) { rep.data.clear(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto destination = BitmapImageRep::make(4, 2, CGSizeMake(4, 2));
        row.change(destination);
        // Taken after the row's change, so that a refused bitmap is compared with what it held on
        // arrival. The cleared one must stay empty.
        const auto before = destination.data;
        EXPECT_EQ(copyCachedSnapshot(cached, destination), row.copied);
        EXPECT_EQ(destination.data, row.copied ? cached.data : before);
    }
}

} // namespace

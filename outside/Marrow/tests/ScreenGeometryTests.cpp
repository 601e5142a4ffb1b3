// ScreenGeometryTests: frames kept on the screens (on, across and off them) and a rectangle's top-left corner.
#include "MWScreenGeometry.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/WindowServerScene.h"

using platform::appkit::Screen;

namespace {

// Returns void because ASSERT_TRUE leaves a function with a plain return. It leaves only this
// helper: a calling test carries on after JSON that does not read, with the scene unchanged.
void useScene(const char* json)
{
    auto scene = platform::system::WindowServerScene::read(json);
    ASSERT_TRUE(scene.ok());
    Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
}

} // namespace

TEST(EnsureFrameOnscreen, OnAcrossAndOffTheScreens)
{
    platform::testing::World world;
    // A laptop screen under a 25-point menu bar and, to its right, a taller one.
    useScene(R"({"screens": [{"frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "displayID": 1},
                             {"frame": [1440, 0, 1920, 1080], "displayID": 2}]})");
    struct Row {
        const char* name;
        CGRect frame;
        CGRect kept;
    };
    // The y axis grows upward, so the menu bar takes the top: a frame at y 700 and 300 high would
    // reach 1000, past 875, and lands at 875 - 300 = 575. The second screen gives no visibleFrame
    // and is used whole, so its furthest origin is 1440 + 1920 - 400 = 2960 and 1080 - 300 = 780.
    // The larger overlap picks the screen: x 1340 to 1740 has 100 points on the first and 300 on
    // the second.
    const Row rows[] = {
        {"inside the first screen stays", CGRectMake(100, 100, 400, 300), CGRectMake(100, 100, 400, 300)},
        {"inside the second screen stays", CGRectMake(2000, 500, 400, 300), CGRectMake(2000, 500, 400, 300)},
        {"under the menu bar moves down", CGRectMake(100, 700, 400, 300), CGRectMake(100, 575, 400, 300)},
        {"across both, mostly on the second, goes to the second", CGRectMake(1340, 100, 400, 300), CGRectMake(1440, 100, 400, 300)},
        {"across both, mostly on the first, goes to the first", CGRectMake(1140, 100, 400, 300), CGRectMake(1040, 100, 400, 300)},
        {"off to the left comes to the first", CGRectMake(-900, 200, 400, 300), CGRectMake(0, 200, 400, 300)},
        {"off to the right comes to the second", CGRectMake(4000, 1500, 400, 300), CGRectMake(2960, 780, 400, 300)},
        {"below both comes up onto the nearer", CGRectMake(1500, -800, 400, 300), CGRectMake(1500, 0, 400, 300)},
        {"larger than the screen shrinks to it", CGRectMake(-50, -50, 2000, 1000), CGRectMake(0, 0, 1440, 875)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CGRect kept = ensureFrameOnscreen(row.frame);
        EXPECT_TRUE(CGRectEqualToRect(kept, row.kept))
            << kept.origin.x << ", " << kept.origin.y << ", " << kept.size.width << ", " << kept.size.height;
    }

    // The same kind of off-screen frame that moved above must now come back untouched, negative x
    // included.
    useScene(R"({"screens": []})");
    EXPECT_TRUE(CGRectEqualToRect(ensureFrameOnscreen(CGRectMake(-900, 0, 10, 10)), CGRectMake(-900, 0, 10, 10)))
        << "with no screen there is nowhere to move it";
    // The scene is set through a static call and would outlast this test, so the empty one is
    // dropped here.
    Screen::setScene(nullptr);
}

TEST(TopLeftOfRect, IsTheSmallestXAndLargestY)
{
    // With y growing upward the top edge is origin plus height, 20 + 200 = 220, while x is the
    // origin's own.
    const CGPoint corner = MWTopLeftOfRect(CGRectMake(10, 20, 300, 200));
    EXPECT_EQ(corner.x, 10);
    EXPECT_EQ(corner.y, 220);
}

TEST(GeometryHelpers, CentresDifferencesAndLimits)
{
    // Half the size is added to the origin: 10 + 150 = 160 and 20 + 100 = 120.
    EXPECT_EQ(MWCenterOfRect(CGRectMake(10, 20, 300, 200)), CGPointMake(160, 120));
    // The second point is taken from the first: 5 - 8 = -3 and 7 - 2 = 5. Swapped arguments would
    // flip both signs.
    EXPECT_EQ(MWDiffPoints(CGPointMake(5, 7), CGPointMake(8, 2)), CGPointMake(-3, 5));
    struct Row {
        const char* name;
        CGFloat value, lower, upper, limited;
    };
    // The crossed row fixes the order of the two limits: capping 5 at 2 and then raising it to 8
    // gives 8, while the other order would end at 2. std::clamp is no substitute, as it is
    // undefined for such bounds.
    const Row rows[] = {
        {"inside", 5, 0, 10, 5},
        {"below", -3, 0, 10, 0},
        {"above", 12, 0, 10, 10},
        {"on the upper bound", 10, 0, 10, 10},
        {"bounds crossed: the lower wins", 5, 8, 2, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MWLimit(row.value, row.lower, row.upper), row.limited);
    }
}

TEST(AlignRectInRect, TheFractionsShareOutTheSpaceLeftOverLeftAndBelow)
{
    struct Row {
        const char* name;
        CGRect rect;
        CGFloat horizontal, vertical;
        CGRect aligned;
    };
    const CGRect bounds = CGRectMake(100, 50, 1000, 800);
    // Origin is the bounds' origin plus the fraction of the space left over: 100 + 0.5 * (1000 -
    // 400) = 400, and 50 + 0.6 * (800 - 200) = 410. The rect's own origin, 7 and 9 in one row,
    // plays no part. Halves round down, 399.5 to 399, and a rect larger than the bounds sits at
    // their origin instead of at a negative offset.
    const Row rows[] = {
        {"centred", CGRectMake(0, 0, 400, 200), 0.5, 0.5, CGRectMake(400, 350, 400, 200)},
        {"a first show: above the middle", CGRectMake(7, 9, 400, 200), 0.5, 0.6, CGRectMake(400, 410, 400, 200)},
        {"bottom left", CGRectMake(0, 0, 400, 200), 0, 0, CGRectMake(100, 50, 400, 200)},
        {"whole points", CGRectMake(0, 0, 401, 201), 0.5, 0.5, CGRectMake(399, 349, 401, 201)},
        {"larger than the bounds", CGRectMake(0, 0, 1200, 900), 0.5, 0.6, CGRectMake(100, 50, 1200, 900)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MWAlignRectInRect(row.rect, bounds, row.horizontal, row.vertical), row.aligned);
    }
}

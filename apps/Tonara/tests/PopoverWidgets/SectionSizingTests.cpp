// SectionSizingTests: the main popover's controller sizing its section lists over a real section stack: first-run
// heights from the screen and again on another, stored heights less their headers and brought back by a model
// change, a handle drag trading height between the lists within their bounds, a window resize shared between them,
// the window refitted to the lists, and the pass after a settle mending a body left off its content.
#include "TNQXMainPopoverController.h"

#include <gtest/gtest.h>

#include "SectionHandlesTesting.h"

using namespace popoverwidgets;

namespace {

using SectionListHeights = std::array<CGFloat, 2>;

} // namespace

// Drives the controller through SectionHandles and checks values that have to agree: the heights
// asked of the lists, the heights stored in the model and the height of the popover's body. Stored
// heights include a 40-point header and asked ones do not, so a stored 200 asks for a list of 160.
// Drags and window resizes run as begin, update and end, and the stored heights are read after the
// end. The table tests build a scene for each case, except the last, whose cases share one
// popover.
TEST(SectionSizing, FirstRunHeightsComeFromTheScreenAndStoredOnesStay)
{
    struct Case {
        const char* name;
        std::optional<CGFloat> screenHeight;
        std::array<std::optional<CGFloat>, 3> stored;
        SectionListHeights lists;
    };
    const Case cases[] = {
        {"a 900-point screen", 900, {}, {230, 230}},
        {"a 500-point screen: the smallest system list", 500, {}, {120, 120}},
        {"no screen at all: as a 900-point one", std::nullopt, {}, {230, 230}},
        {"a stored system height, less its header", 900, {200, std::nullopt, std::nullopt}, {160, 230}},
        {"a stored height below its header: nothing asked, the minimum holds it", 900, {200, 30, std::nullopt}, {160, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SectionHandles scene(c.screenHeight, c.stored);
        EXPECT_EQ(scene.preferredHeights(), c.lists);
        // The frame can be taller than what was asked: a stored 30 less the header of 40 is below
        // zero and asks for 0, yet the layout's minimum holds the list at 40.
        EXPECT_EQ(scene.applications->frame().size.height, std::max<CGFloat>(c.lists[1], 40));
        EXPECT_EQ(scene.model->stored, c.stored) << "applying stores nothing";
    }
}

TEST(SectionSizing, AnotherScreenGivesTheSectionsWithoutAStoredHeightItsOwnFirstRunHeights)
{
    SectionHandles scene(900, {200, std::nullopt, std::nullopt});
    EXPECT_EQ(scene.preferredHeights(), (SectionListHeights {160, 230}));
    // The display changes under the popover: a 500-point screen, where the lists' share is their 120.
    auto smaller = platform::system::WindowServerScene::read(
        R"({"screens": [{"frame": [0, 0, 1440, 500], "visibleFrame": [0, 0, 1440, 475], "displayID": 2}]})");
    ASSERT_TRUE(smaller.ok());
    // Publishing the new screens has to be enough, as nothing is called on the controller before
    // the heights are read.
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(smaller.value()));
    EXPECT_EQ(scene.preferredHeights(), (SectionListHeights {160, 120})) << "the stored system height kept";
}

TEST(SectionSizing, AChangedStoredHeightIsAppliedOnTheModelsChangeOnlyWhileItsSectionIsExpanded)
{
    SectionHandles scene;
    scene.model->stored[1] = 230;
    // Assigning to `stored` tells nobody; this call makes the controller read it, and 230 - 40
    // gives the 190 below.
    scene.model->modelChanged();
    EXPECT_EQ(scene.preferredHeights(), (SectionListHeights {160, 190}));
    EXPECT_EQ(scene.popover->contentBodySize().height, 160 + 10 + 190) << "the window fits the lists";

    scene.model->expanded[1] = false;
    scene.model->stored[1] = 100;
    // An expanded section would now go to 100 - 40 = 60, so the unchanged 190 shows that the
    // collapsed one is passed over.
    scene.model->modelChanged();
    EXPECT_EQ(scene.preferredHeights(), (SectionListHeights {160, 190})) << "collapsed: kept for when it opens";
}

TEST(SectionSizing, AHandleDragTradesBetweenTheListsWithinTheirBoundsAndStoresTheResult)
{
    // The lists of 160 and 150 hold 400 points of rows each; the system list stops at 120, the applications one at 40.
    struct Case {
        const char* name;
        CGFloat delta;
        bool applicationsExpanded;
        SectionListHeights lists;
        SectionResizeLimit limit;
    };
    // The system list gains the delta and the applications list loses it: 50 gives 160 + 50 = 210
    // and 150 - 50 = 100. At 150 the applications stop at 40 instead of 0, so the lists total 350,
    // not 310. At -100 the system list stops at 120 instead of 60, and the applications gain only
    // those 40 points.
    const Case cases[] = {
        {"down, traded", 50, true, {210, 100}, SectionResizeLimit::None},
        {"down past the applications' 40: the popover grows", 150, true, {310, 40}, SectionResizeLimit::None},
        {"down past the system's rows", 300, true, {400, 40}, SectionResizeLimit::Max},
        {"up, traded", -30, true, {130, 180}, SectionResizeLimit::None},
        {"up past the system's 120", -100, true, {120, 190}, SectionResizeLimit::Min},
        {"down with the applications collapsed: they keep their height", 50, false, {210, 150}, SectionResizeLimit::None},
        {"ending where it began", 0, true, {160, 150}, SectionResizeLimit::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SectionHandles scene;
        scene.model->expanded[1] = c.applicationsExpanded;
        auto& controller = *scene.controller;
        constexpr auto pair = TNQXSectionResizePair::BelowSystem;
        ASSERT_TRUE(controller.beginSectionResize(pair));
        EXPECT_TRUE(scene.popover->qxMotionSuppressed());
        EXPECT_EQ(controller.updateSectionResize(TNQXSectionResizePair::BelowApplications, c.delta), SectionResizeLimit::None)
            << "another pair's step is ignored";
        EXPECT_EQ(controller.updateSectionResize(pair, c.delta), c.limit);
        EXPECT_EQ(scene.preferredHeights(), c.lists);
        controller.endSectionResize(pair);
        EXPECT_FALSE(scene.popover->qxMotionSuppressed()) << "as before the drag";
        // The header goes back on before storing, and a drag of 0 stores too: 160 + 40 is the 200
        // it began with.
        EXPECT_EQ(scene.model->stored[0], c.lists[0] + 40);
        EXPECT_EQ(scene.model->stored[1], c.lists[1] + 40);
    }
}

TEST(SectionSizing, AWindowResizeIsSharedBetweenTheExpandedLists)
{
    struct Case {
        const char* name;
        CGFloat change;
        CGFloat rows;
        CGFloat taken;
        SectionListHeights lists;
    };
    // At -150 the applications give 110 to reach 40 and the system list gives the other 40 to
    // reach 120. At 300 the system list takes 240 up to its 400 rows and the applications take 60.
    // With rows of 200 the lists can fill only 40 + 50 = 90, which is the answer, but the
    // applications still get the remaining 110: 150 + 50 + 110 = 310.
    const Case cases[] = {
        {"shrinking: the applications give first", -50, 400, -50, {160, 100}},
        {"then the system list, down to 120", -150, 400, -150, {120, 40}},
        {"and no further", -300, 400, -150, {120, 40}},
        {"growing: the system list first, to its rows", 100, 400, 100, {260, 150}},
        {"then the applications", 300, 400, 300, {400, 210}},
        {"past every list's rows: the applications take the rest on top", 200, 200, 90, {200, 310}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SectionHandles scene;
        scene.model->content = {c.rows, c.rows, 0};
        auto& controller = *scene.controller;
        controller.beginPopoverResize();
        // With false the call only answers how much would be taken, so the same change made with
        // true has to give the same answer.
        EXPECT_EQ(controller.resizePopover(c.change, false), c.taken);
        EXPECT_EQ(scene.preferredHeights(), (SectionListHeights {160, 150})) << "only asked";
        EXPECT_EQ(controller.resizePopover(c.change, true), c.taken);
        EXPECT_EQ(scene.preferredHeights(), c.lists);
        controller.endPopoverResize();
        EXPECT_EQ(scene.model->stored[0], c.lists[0] + 40);
        EXPECT_EQ(scene.model->stored[1], c.lists[1] + 40);
        EXPECT_EQ(controller.resizePopover(c.change, true), 0) << "ended";
    }
}

TEST(SectionSizing, TheWindowFollowsItsListsAndASettleMendsABodyLeftOffItsContent)
{
    SectionHandles scene;
    auto& popover = *scene.popover;
    EXPECT_EQ(popover.contentBodySize().height, 160 + 10 + 150);
    scene.restoreHeights(160, 150);
    EXPECT_EQ(popover.contentBodySize().height, 120 + 10 + 110) << "shorter lists, a shorter popover";
    const CGFloat width = popover.contentBodySize().width;

    struct Case {
        const char* name;
        bool animating;
        bool shown;
        CGFloat body;
    };
    const Case cases[] = {
        {"rows still moving: left for a later settle", true, true, 400},
        {"hidden", false, false, 400},
        {"settled and shown", false, true, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.shown)
            popover.hideIfAllowed(false);
        // Work queued by the steps before must finish first, or it could refit the body that is
        // about to be set to 400.
        scene.world.runUntilIdle();
        scene.model->animating = c.animating;
        // Leaves the body 160 points taller than the 240 its lists and handle need, the mismatch a
        // settle has to find.
        popover.restoreContentSize(CGSizeMake(width, 400));
        const int settles = scene.controller->contentSizeSettles();
        scene.controller->popoverContentSizeDidSettle();
        // Two settles in one turn: neither may resize the body at once, and both have to be
        // counted. The count is checked as at least two more, which leaves room for settles that
        // come while the queue runs.
        scene.controller->popoverContentSizeDidSettle();
        EXPECT_EQ(popover.contentBodySize().height, 400) << "on a later turn";
        scene.world.runUntilIdle();
        EXPECT_EQ(popover.contentBodySize().height, c.body);
        EXPECT_GE(scene.controller->contentSizeSettles(), settles + 2);
        // The popover is shared by the cases, so the next one needs it on screen again.
        if (!c.shown)
            popover.show(false);
    }
}

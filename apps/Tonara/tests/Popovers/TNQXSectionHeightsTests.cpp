// TNQXSectionHeightsTests: the section lists' first-run heights from the screen, stored heights with the part above
// each list, where a handle may move, the handle drag's exchange and limits, and a window resize shared between the
// expanded lists with its extra growth bounded by the screen.
#include "TNQXSectionHeights.h"

#include <gtest/gtest.h>

namespace {

using TNQXSectionHeights::ListFacts;

constexpr TNQXSectionResizePair kBelowSystem = TNQXSectionResizePair::BelowSystem;
constexpr TNQXSectionResizePair kBelowApplications = TNQXSectionResizePair::BelowApplications;

// The third field is the height asked for earlier, which can be more than the list shows now.
// Leaving out the last argument makes it equal to the shown height; passing it sets up a list that
// was held back, such as 200 shown of 260 asked.
ListFacts expandedList(CGFloat height, CGFloat content, std::optional<CGFloat> listHeight = std::nullopt)
{
    return {true, height, listHeight.value_or(height), content};
}

// One height fills the shown, asked and content fields, so a collapsed list has no hidden rows to
// grow into. The drag and resize cases below expect such a list to come back with its height
// unchanged.
ListFacts collapsedList(CGFloat height)
{
    return {false, height, height, height};
}

} // namespace

TEST(TNQXSectionHeightsTests, DefaultHeightsComeFromTheScreenAndStoredOnesHoldThePartAboveTheList)
{
    // 0.3 × 900 is 270, and 40 off for the header leaves 230. A 500-point screen gives 150 - 40 =
    // 110, which is raised to 120, and 1440 gives 432 - 40 = 392.
    EXPECT_EQ(TNQXSectionHeights::defaultListHeight(900), 230) << "0.3 of the screen less the header";
    EXPECT_EQ(TNQXSectionHeights::defaultListHeight(500), 120) << "never below the system list's minimum";
    EXPECT_EQ(TNQXSectionHeights::defaultListHeight(std::nullopt), 230) << "no screen: a 900-point one";
    EXPECT_EQ(TNQXSectionHeights::defaultListHeight(1440), 392);

    struct Case {
        int section;
        CGFloat stored;
        CGFloat list;
    };
    // The part above the list is 40 points in the system and applications sections (270 - 230, 140
    // - 100) and 85 in the excluded one (185 - 100). A stored height smaller than that part, such
    // as 30, gives a list of 0 and not a negative height.
    const Case cases[] = {
        {TNQXSectionHeights::kSystemSection, 270, 230},
        {TNQXSectionHeights::kApplicationsSection, 140, 100},
        {TNQXSectionHeights::kApplicationsSection, 30, 0},
        {TNQXSectionHeights::kExcludedSection, 185, 100},
        {TNQXSectionHeights::kExcludedSection, 85, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "section " << c.section << ", stored " << c.stored);
        EXPECT_EQ(TNQXSectionHeights::listHeightForStoredHeight(c.section, c.stored), c.list);
        // Clamping to 0 loses the stored height it came from, so the way back is checked only for
        // rows that still have a list. For those the two conversions must be exact inverses, or a
        // height would drift each time it is saved and read.
        if (c.list > 0) {
            EXPECT_EQ(TNQXSectionHeights::storedHeightForListHeight(c.section, c.list), c.stored);
        }
    }
    EXPECT_EQ(TNQXSectionHeights::minimumListHeight(TNQXSectionHeights::kSystemSection), 120);
    EXPECT_EQ(TNQXSectionHeights::minimumListHeight(TNQXSectionHeights::kExcludedSection), 40);
}

TEST(TNQXSectionHeightsTests, AHandleMovesOnlyWhereAListHasRoom)
{
    struct Case {
        const char* what;
        TNQXSectionResizePair pair;
        ListFacts upper;
        ListFacts lower;
        // A set of direction flags; 0 means the handle cannot move at all.
        SectionResizeDirections expected;
    };
    // Down needs rows the upper list does not show yet, and up needs height above its minimum.
    // Half a point or less is no room: 200.4 over 200 leaves only up, and 120.5 over 120 leaves
    // only down. Below applications there is a second reason to allow up: the applications list is
    // at its minimum of 40, yet an excluded list showing 40 of 120 can still grow.
    const Case cases[] = {
        {"room both ways", kBelowSystem, expandedList(200, 400), expandedList(200, 400), kSectionResizeUp | kSectionResizeDown},
        {"all rows shown", kBelowSystem, expandedList(200, 200.4), expandedList(200, 400), kSectionResizeUp},
        {"at its minimum", kBelowSystem, expandedList(120.5, 400), expandedList(200, 400), kSectionResizeDown},
        {"upper collapsed", kBelowSystem, collapsedList(120), expandedList(200, 400), 0},
        {"excluded has rows to show", kBelowApplications, expandedList(40, 40), expandedList(40, 120), kSectionResizeUp},
        {"excluded shows all", kBelowApplications, expandedList(40, 40), expandedList(120, 120), 0},
        {"excluded list only counts below applications", kBelowSystem, expandedList(120, 120), expandedList(40, 400), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNQXSectionHeights::allowedDirections(c.pair, c.upper, c.lower), c.expected) << c.what;
}

TEST(TNQXSectionHeightsTests, AHandleDragTradesHeightBetweenTheListsUntilOneStops)
{
    struct Case {
        const char* what;
        TNQXSectionResizePair pair;
        ListFacts upper;
        ListFacts lower;
        // Positive moves the handle down, so the upper list grows; negative moves it up.
        CGFloat delta;
        CGFloat upperHeight;
        CGFloat lowerHeight;
        // The end the upper list ran into, reported only when the drag passes it by more than a
        // small slack. From 150, a drag of -35 overshoots the minimum of 120 by 5 and gives None,
        // while -60 overshoots by 30 and gives Min.
        SectionResizeLimit limit;
    };
    // Downward, the upper list grows to its rows even when the lower one cannot pay for it: a
    // lower list of 60 gives 20 and stops at 40 while the upper gains 100, so the total grows by
    // 80. Upward below system, the lower list gets just what the system list gave, and no more
    // than its own rows. Below applications, the excluded list takes the whole drag: applications
    // give 60 of 100, yet excluded goes from 50 to 150.
    const Case cases[] = {
        {"growth", kBelowSystem, expandedList(200, 400), expandedList(200, 400), 50, 250, 150, SectionResizeLimit::None},
        {"shrink", kBelowSystem, expandedList(200, 400), expandedList(200, 400), -50, 150, 250, SectionResizeLimit::None},
        {"no move", kBelowSystem, expandedList(200, 400), expandedList(200, 400), 0, 200, 200, SectionResizeLimit::None},
        {"system stops at 120 within the slack", kBelowSystem, expandedList(150, 400), expandedList(200, 400), -35, 120, 230,
            SectionResizeLimit::None},
        {"system stops at 120", kBelowSystem, expandedList(150, 400), expandedList(200, 400), -60, 120, 230, SectionResizeLimit::Min},
        {"upper stops at its rows", kBelowSystem, expandedList(200, 230), expandedList(200, 400), 50, 230, 170, SectionResizeLimit::Max},
        {"lower collapsed: the popover grows", kBelowSystem, expandedList(200, 300), collapsedList(40), 150, 300, 40,
            SectionResizeLimit::Max},
        {"lower stops at 40, upper grows on", kBelowSystem, expandedList(200, 500), expandedList(60, 300), 100, 300, 40,
            SectionResizeLimit::None},
        {"upper collapsed holds", kBelowSystem, collapsedList(120), expandedList(200, 400), 40, 120, 200, SectionResizeLimit::Max},
        {"what applications cannot give grows the excluded list", kBelowApplications, expandedList(100, 300), expandedList(50, 200),
            -100, 40, 150, SectionResizeLimit::Min},
        {"the applications list does not grow past its rows", kBelowSystem, expandedList(200, 400), expandedList(100, 130), -100,
            120, 130, SectionResizeLimit::Min},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNQXSectionHeights::DragStep step = TNQXSectionHeights::dragStep(c.pair, c.upper, c.lower, c.delta);
        EXPECT_EQ(step.upperHeight, c.upperHeight);
        EXPECT_EQ(step.lowerHeight, c.lowerHeight);
        EXPECT_EQ(step.limit, c.limit);
    }
}

TEST(TNQXSectionHeightsTests, ADragBackToWhereItBeganKeepsTheHeightsAskedBefore)
{
    // The system list shows 200 of the 260 the user once asked for (the window held it back).
    const ListFacts upper = expandedList(200, 400, 260);
    const ListFacts lower = expandedList(200, 400);

    // A drag of 0 must not write the shown 200 over the 260 asked for, or merely returning the
    // handle to its start would lose the larger height.
    const TNQXSectionHeights::DragStep unchanged = TNQXSectionHeights::dragStep(kBelowSystem, upper, lower, 0);
    EXPECT_EQ(unchanged.upperPreferred, 260);
    EXPECT_EQ(unchanged.lowerPreferred, 200);

    const TNQXSectionHeights::DragStep down = TNQXSectionHeights::dragStep(kBelowSystem, upper, lower, 20);
    EXPECT_EQ(down.upperPreferred, 260) << "still short of what was asked";
    EXPECT_EQ(down.lowerPreferred, 180);

    // 200 + 80 = 280 passes the 260 asked for, so the new height replaces it.
    const TNQXSectionHeights::DragStep past = TNQXSectionHeights::dragStep(kBelowSystem, upper, lower, 80);
    EXPECT_EQ(past.upperPreferred, 280);

    // Shrinking works the other way: the upper list drops its 260 at once and takes the 170 it now
    // shows.
    const TNQXSectionHeights::DragStep up = TNQXSectionHeights::dragStep(kBelowSystem, upper, lower, -30);
    EXPECT_EQ(up.upperPreferred, 170);
    EXPECT_EQ(up.lowerPreferred, 230);

    // A difference of 0.4 counts as the same height, one of 0.6 as a change.
    EXPECT_FALSE(TNQXSectionHeights::preferredHeightChanges(260.4, 260));
    EXPECT_TRUE(TNQXSectionHeights::preferredHeightChanges(259.4, 260));
}

TEST(TNQXSectionHeightsTests, AWindowResizeIsSharedBetweenTheExpandedLists)
{
    struct Case {
        const char* what;
        // System, applications and excluded, in that order; the last may be left out.
        std::vector<ListFacts> lists;
        CGFloat change;
        std::vector<CGFloat> heights;
        // The part of the change the lists could absorb, with its sign. It is the sum of their
        // height differences, so it can be smaller than the change asked for.
        CGFloat taken;
    };
    // Shrinking runs from the last list to the first: -100 takes 60 from excluded (100 to 40) and
    // the other 40 from applications. Growing runs from the first to the last: 100 gives system
    // its missing 50, then applications 50. The totals stop at what the lists can give or take, 80
    // + 160 + 60 = 300 down and 50 + 100 + 20 = 170 up. The change is rounded to whole points
    // first, so -0.5 acts as -1 and 0.4 as 0.
    const Case cases[] = {
        {"shrinking takes from the excluded list first", {expandedList(200, 400), expandedList(200, 400), expandedList(100, 400)}, -100,
            {200, 160, 40}, -100},
        {"shrinking stops at every minimum", {expandedList(200, 400), expandedList(200, 400), expandedList(100, 400)}, -1000,
            {120, 40, 40}, -300},
        {"a collapsed list keeps its height", {expandedList(200, 400), collapsedList(40), expandedList(100, 400)}, -100,
            {160, 40, 40}, -100},
        {"an empty excluded section takes no part", {expandedList(200, 400), expandedList(200, 400), collapsedList(40)}, -30,
            {200, 170, 40}, -30},
        {"growing fills the system list first", {expandedList(200, 250), expandedList(200, 300), expandedList(100, 120)}, 100,
            {250, 250, 100}, 100},
        {"growing stops at every list's rows", {expandedList(200, 250), expandedList(200, 300), expandedList(100, 120)}, 500,
            {250, 300, 120}, 170},
        {"two lists", {expandedList(200, 250), expandedList(200, 300)}, -100, {200, 100}, -100},
        {"halves round away from zero", {expandedList(200, 400), expandedList(200, 400)}, -0.5, {200, 199}, -1},
        {"less than half a point is nothing", {expandedList(200, 400), expandedList(200, 400)}, 0.4, {200, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNQXSectionHeights::WindowResizeStep step = TNQXSectionHeights::windowResizeStep(c.lists, c.change, 600, std::nullopt);
        EXPECT_EQ(step.heights, c.heights);
        EXPECT_EQ(step.taken, c.taken);
        EXPECT_EQ(step.extra, 0) << "no screen, no extra";
    }
}

TEST(TNQXSectionHeightsTests, GrowingPastEveryListGivesTheApplicationsListTheRestUpToTheScreen)
{
    // The order must match the section constants, since the results below are indexed with them.
    // Together these lists can grow by 50 + 100 + 20 = 170.
    const std::vector<ListFacts> lists {expandedList(200, 250), expandedList(200, 300), expandedList(100, 120)};
    struct Case {
        const char* what;
        std::optional<CGFloat> visibleScreenHeight;
        CGFloat extra;
        CGFloat applicationsPreferred;
    };
    // Of the 300 asked for, 170 goes to the lists and 130 is left over. The window of 600 becomes
    // 770, so a screen of 800 leaves room for 30 of the rest, one of 700 for none, and one of 1000
    // for all 130. The extra is added to the 300 points of rows the applications list has.
    const Case cases[] = {
        {"room for all of it", 1000, 130, 430},
        {"bounded by the screen", 800, 30, 330},
        {"no room left", 700, 0, 300},
        {"no screen", std::nullopt, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TNQXSectionHeights::WindowResizeStep step = TNQXSectionHeights::windowResizeStep(lists, 300, 600, c.visibleScreenHeight);
        EXPECT_EQ(step.taken, 170) << "the window grows only by what the lists took";
        EXPECT_EQ(step.extra, c.extra);
        EXPECT_EQ(step.extraList, c.extra > 0 ? std::optional<int>(TNQXSectionHeights::kApplicationsSection) : std::nullopt);
        EXPECT_EQ(step.preferred[TNQXSectionHeights::kApplicationsSection], c.applicationsPreferred);
        EXPECT_EQ(step.preferred[TNQXSectionHeights::kSystemSection], 250);
    }

    // With applications collapsed the extra falls to the system list: it grows by 50 to show all
    // its rows, and the other 50 raises its preferred height to 300.
    const std::vector<ListFacts> applicationsCollapsed {expandedList(200, 250), collapsedList(40)};
    const TNQXSectionHeights::WindowResizeStep toSystem = TNQXSectionHeights::windowResizeStep(applicationsCollapsed, 100, 600, 1000);
    EXPECT_EQ(toSystem.extraList, TNQXSectionHeights::kSystemSection);
    EXPECT_EQ(toSystem.preferred, (std::vector<CGFloat> {300, 40}));
}

TEST(TNQXSectionHeightsTests, AWindowResizeKeepsThePreferredHeightOfAListItDidNotMove)
{
    // The applications list shows 200 of the 260 asked for; the system list 200 of 200.
    const std::vector<ListFacts> lists {expandedList(200, 400), expandedList(200, 400, 260)};

    // The system list has 200 points of hidden rows and takes the whole 100, so applications does
    // not move and its 260 must survive.
    const TNQXSectionHeights::WindowResizeStep grown = TNQXSectionHeights::windowResizeStep(lists, 100, 600, std::nullopt);
    EXPECT_EQ(grown.heights, (std::vector<CGFloat> {300, 200}));
    EXPECT_EQ(grown.preferred, (std::vector<CGFloat> {300, 260})) << "untouched lists keep what was asked";

    // Here the system list is full, so the 40 goes to applications, which then shows 240 of the
    // 260 asked for.
    const std::vector<ListFacts> systemFull {expandedList(200, 200), expandedList(200, 400, 260)};
    const TNQXSectionHeights::WindowResizeStep past = TNQXSectionHeights::windowResizeStep(systemFull, 40, 600, std::nullopt);
    EXPECT_EQ(past.preferred, (std::vector<CGFloat> {200, 260})) << "grown, but still short of what was asked";

    // With no excluded list, applications gives all 100 and its 260 is replaced by the 100 it
    // shows.
    const TNQXSectionHeights::WindowResizeStep shrunk = TNQXSectionHeights::windowResizeStep(lists, -100, 600, std::nullopt);
    EXPECT_EQ(shrunk.preferred, (std::vector<CGFloat> {200, 100})) << "a shrink writes what each list shows";
}

// TNQXListViewBudgetTests: the per-frame build budget shared by all lists, the deferred pass of the next frame,
// scroll reports, the width the list follows, and parking.
#include "TNQXListView.h"

#include <chrono>

#include "ListTesting.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;

namespace {

// One step of the test clock, long enough for the next frame's deferred pass to run. Thirty steps
// are enough to finish 30 rows even when each frame builds just one.
constexpr auto kFrame = 17ms;

} // namespace

TEST(TNQXListViewBudget, AFrameBuildsOneRowAtLeastAndMoreOnlyWithinTheBudget)
{
    struct Row {
        const char* name;
        double budget;
        size_t firstFrame; // Rows built in the first pass; 30 want a view.
    };
    const Row rows[] = {
        {"no budget builds everything", 0, 30},
        {"a budget smaller than one row still builds one", 0.0001, 1},
        {"4 ms builds the rows started within them", 0.004, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ListWorld world(600);
        auto list = makeList(slowListInfo(row.budget));
        world.show(list);
        // The switch belongs to the row class, so it slows the rows of every list. It stays on
        // through the second pass below, so both passes spend the budget at the same rate, and
        // goes off before the clock advances.
        SlowRow::costsTime() = true;
        list->setItems(listtesting::rows(30));
        // Rows not built must be accounted for as deferred: with 4 ms, 5 are shown, 25 wait and a
        // pass is scheduled. A budget of 0 means no limit, so nothing waits and no pass is
        // scheduled.
        EXPECT_EQ(shownKeys(*list).size(), row.firstFrame);
        EXPECT_EQ(list->deferredRowKeys().size(), 30 - row.firstFrame);
        EXPECT_EQ(list->deferredRowPassScheduled(), row.firstFrame < 30);
        if (row.firstFrame < 30) {
            // The next frame's pass, as the deferred pass runs it.
            TNQXListView::endBuildFrame();
            list->placeRows(false);
            EXPECT_EQ(shownKeys(*list).size(), 2 * row.firstFrame) << "the next frame builds what its budget allows";
        }
        SlowRow::costsTime() = false;
        world.world.advance(kFrame * 30);
        EXPECT_EQ(shownKeys(*list).size(), 30u) << "the deferred passes of the following frames build the rest";
        EXPECT_TRUE(list->deferredRowKeys().empty());
        EXPECT_FALSE(list->deferredRowPassScheduled());
    }
}

TEST(TNQXListViewBudget, TwoListsShareOneFrame)
{
    ListWorld world(400);
    auto first = makeList(slowListInfo(0.0001));
    auto second = makeList(slowListInfo(0.0001));
    world.show(first);
    auto other = QXScrollView::create(CGRectMake(0, 0, 200, 400));
    world.window->contentView()->addSubview(other);
    other->setDocumentView(second);

    SlowRow::costsTime() = true;
    // The order of these two calls decides the outcome. The row guaranteed despite a tiny budget
    // is granted per frame and not per list, so the first list uses it up and the second has to
    // wait for the next frame.
    first->setItems(rows(10, "a"));
    second->setItems(rows(10, "b"));
    SlowRow::costsTime() = false;
    EXPECT_EQ(shownKeys(*first).size(), 1u);
    EXPECT_TRUE(shownKeys(*second).empty()) << "the frame's one row went to the first list";
    EXPECT_EQ(TNQXListView::rowsBuiltInFrame(), 1);
    world.world.advance(kFrame);
    EXPECT_FALSE(shownKeys(*second).empty());
}

TEST(TNQXListViewBudget, ScrollsUnderHalfAPointCancelAndUnparkNothing)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    list->setItems(rows(50));
    int cancelled = 0;
    TNQXListServices::shared().cancelListScrollAnimations = [&](TNQXListView&) { ++cancelled; };
    world.scrollTo(200);
    // The jump to 200 may itself have cancelled animations, so the count starts again from here.
    cancelled = 0;
    list->parkRowsOutsideVisibleRect();
    ASSERT_FALSE(list->parkedRows().empty());
    const auto parked = list->parkedRows().front();
    EXPECT_TRUE(parked->isHidden());

    world.scrollTo(200.3);
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(list->parkedRows().empty()) << "0.3 pt unparks nothing";
    // 200.9 is 0.6 from the last position and 0.9 from 200, so it passes half a point by either
    // measure.
    world.scrollTo(200.9);
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(list->parkedRows().empty()) << "0.6 pt unparks";
}

// Rows as tall as a tenth of their width.
class WidthRow : public Row {
public:
    // A width of 200 gives 20 and a width of 300 gives 30, so a height kept from the old width
    // shows up in the test below.
    CGFloat qxListItemHeightForWidth(CGFloat width) const override { return width / 10; }
};

TEST(TNQXListViewBudget, TheListFollowsItsSuperviewsWidthAndMeasuresRowsAgain)
{
    ListWorld world(400, 200);
    auto list = makeList();
    world.show(list);
    list->setItems(TNQXListView::Items{std::make_shared<WidthRow>(), std::make_shared<WidthRow>()});
    list->layout();
    EXPECT_EQ(list->frame().size.width, 200);
    EXPECT_EQ(list->heights().front(), 20);

    // Only the scroll view is resized here. Tiling passes the new size on to what it contains, and
    // the list takes up its superview's width when it is laid out.
    world.scroll->setFrameSize(CGSizeMake(300, 400));
    world.scroll->tile();
    list->layout();
    EXPECT_EQ(list->frame().size.width, 300);
    EXPECT_EQ(list->heights().front(), 30);
    EXPECT_EQ(list->rowViewForKey(TNQXListView::rowKey(list->items()->front()))->frame().size.width, 300);
}

// TNQXListViewPoolTests: the row pool's cap, views kept bound for a quick return, unbinding in the background,
// prewarming, pre-building entering rows, preserved rows and the show-menu action.
#include "TNQXListView.h"

#include <chrono>

#include "platform/AppKit/Menu.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXElementFaceModels.h"
#include "QXKeyValue.h"
#include "QXListAccessibilityRowView.h"
#include "QXModelBatch.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::View;

namespace {

// Recycling is switched on before the items arrive, so the first rows are already built under it.
// The height of 20 is what the scroll offsets in the tests count on: at 300, r15 is the top row in
// view.
std::shared_ptr<TNQXListView> recyclingList(ListWorld& world, size_t items, Dictionary extra = {})
{
    extra.set(Value("qxItemHeight"), Value(20));
    auto list = makeList(listInfo(std::move(extra)));
    list->setRecyclesRowViews(true);
    world.show(list);
    list->setItems(rows(items));
    return list;
}

// Counts the pooled views that still hold a model. A view enters the pool bound and loses its
// model later, so this falls to 0 while the pool keeps its size.
size_t boundInPool(const TNQXListView& list)
{
    size_t bound = 0;
    for (const auto& view : list.recyclePool()) {
        if (vlHelperMaybe(*view)->model())
            ++bound;
    }
    return bound;
}

} // namespace

TEST(TNQXListViewPool, ThePoolKeepsFortyEightAndDropsTheOldest)
{
    ListWorld world(100);
    auto list = recyclingList(world, 1);
    // Holds a reference to each view, so the one dropped from the pool can still be examined after
    // the list has let it go.
    std::vector<std::shared_ptr<View>> views;
    for (int i = 0; i < 49; ++i) {
        auto view = list->makeRowView(Row::make("v" + std::to_string(i)));
        list->addSubview(view);
        views.push_back(view);
        list->recycleRowView(view);
    }
    // The pool is ordered by age with the oldest in front. The 49th view pushes out views[0],
    // leaving views[1] as the new front, still a hidden subview of the list.
    EXPECT_EQ(list->recyclePool().size(), TNQXListView::kPoolCapacity);
    EXPECT_EQ(list->recyclePool().front(), views[1]);
    EXPECT_EQ(views[0]->superview(), nullptr) << "the oldest leaves the list";
    EXPECT_EQ(vlHelperMaybe(*views[0])->model(), nullptr) << "and its model";
    EXPECT_TRUE(views[1]->isHidden());
}

// Scrolling from 300 to the end (500) of 30 rows: ten rows leave, four enter and take the last four views pooled.
TEST(TNQXListViewPool, ARowBackWithinHalfASecondKeepsItsBoundView)
{
    ListWorld world(100);
    auto list = recyclingList(world, 30);
    world.scrollTo(300);
    auto row = list->rowViewForKey("r10");
    ASSERT_NE(row, nullptr);
    auto model = vlHelperMaybe(*row)->model();

    world.scrollTo(500);
    EXPECT_EQ(list->rowViewForKey("r10"), nullptr);
    EXPECT_TRUE(row->isHidden()) << "pooled";
    // Stays under the half second after which pooled rows start to lose their models. r10 can be
    // matched to its old view only while that view is still bound.
    world.world.advance(400ms);
    world.scrollTo(300);
    EXPECT_EQ(list->rowViewForKey("r10"), row) << "its own view, found by its model";
    EXPECT_EQ(vlHelperMaybe(*row)->model(), model);
    EXPECT_FALSE(row->isHidden());
}

// A row with a face of its own model.
class FacedRow : public Row {
public:
    // The getter reads the member when it is asked, so it answers with the face the row holds at
    // that time.
    FacedRow() { registerKey("face", [this] { return platform::observation::AnyValue(face); }); }
    std::shared_ptr<Row> face = Row::make("face");
};

// A view nested in a row can show a model found by key path from the row's own model. When the
// pool hands the row to another item, rebinding the row alone would leave the nested view on the
// first item's face, so the path has to be followed again from the new model.
TEST(TNQXListViewPool, ARowTakenForAnotherModelShowsThatModelsFaces)
{
    ListWorld world(100);
    QXRegisterKeyPathOwner<Row>();
    auto list = recyclingList(world, 1);
    auto first = std::make_shared<FacedRow>();
    auto second = std::make_shared<FacedRow>();
    auto row = list->makeRowView(first);
    auto faced = std::make_shared<QXView>(CGRectMake(0, 0, 10, 10));
    ASSERT_TRUE(faced->vlSetInfo(QXInfo::infoWithDictionary(
        Value(Dictionary{{"qxFaceModel", Value(Dictionary{{"qxFaceModelKeyPath", "face"}})}}))).ok());
    faced->vlSetMadeFromMarkup();
    row->addSubview(faced);
    ASSERT_TRUE(QXElementRefreshFaceModels(*vlElement(*row)));
    ASSERT_EQ(faced->vlHelper().model(), first->face);
    list->addSubview(row);
    list->recycleRowView(row);

    ASSERT_EQ(list->dequeueRowView(second), row);
    EXPECT_EQ(faced->vlHelper().model(), second->face) << "the face of the model the row now shows";
}

TEST(TNQXListViewPool, PooledRowsAreUnboundOneATurnAndNotWhileScrolling)
{
    ListWorld world(100);
    auto list = recyclingList(world, 30);
    world.scrollTo(300);
    world.world.advance(1s);
    world.scrollTo(500);
    const size_t pooled = boundInPool(*list);
    // Ten rows leave and four of their views are taken at once for the entering rows, which leaves
    // six bound.
    ASSERT_EQ(pooled, 6u);

    world.world.advance(499ms);
    EXPECT_EQ(boundInPool(*list), pooled) << "nothing before 0.5 s";
    // A scroll report just before the unbinding is due holds it off.
    list->vlVisibleRectChanged(list->placementRect());
    world.world.advance(1ms);
    EXPECT_EQ(boundInPool(*list), pooled);
    // The report came 499 ms after the scroll and restarted the wait. This brings the clock to 499
    // ms after the report, still short of the half second, and the 2 ms that follow take it past.
    world.world.advance(498ms);
    EXPECT_EQ(boundInPool(*list), pooled) << "held off for another half second";
    world.world.advance(2ms);
    EXPECT_EQ(boundInPool(*list), 0u) << "then one a turn until none is bound";
}

TEST(TNQXListViewPool, PrewarmingFillsThePoolAheadAndPausesWhileScrolling)
{
    ListWorld world(40);
    // Set up by hand because recyclingList gives the list its items itself, and here the prewarm
    // count has to be in place before they arrive.
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    list->setRecyclesRowViews(true);
    list->setPrewarmRowCount(10);
    world.show(list);
    list->setItems(rows(100));
    EXPECT_EQ(list->prewarmState(), TNQXListView::PrewarmState::Running);
    EXPECT_TRUE(list->recyclePool().empty());

    world.world.advance(450ms);
    world.scrollTo(1); // Within 0.3 s of the first step.
    // The clock is now at 500 ms, when the first step is due, but the scroll is just 50 ms old, so
    // the step waits. At 800 ms the scroll lies 350 ms back, beyond the 0.3 s pause, and the ten
    // rows have been built.
    world.world.advance(50ms);
    EXPECT_TRUE(list->recyclePool().empty()) << "no building right after a scroll";
    world.world.advance(300ms);
    EXPECT_EQ(list->recyclePool().size(), 10u);
    EXPECT_EQ(list->prewarmState(), TNQXListView::PrewarmState::Done);
    const auto& pool = list->recyclePool();
    EXPECT_NE(std::find(pool.begin(), pool.end(), list->subviews().front()), pool.end()) << "pooled views wait at the back";
}

TEST(TNQXListViewPool, EnteringRowsWithoutAViewArePrebuiltAtTheFlushOfHeldChanges)
{
    ListWorld world(400);
    auto list = makeList(slowListInfo(0.0001));
    list->setRecyclesRowViews(true);
    world.show(list);
    auto items = rows(2);
    list->setItems(items);
    world.world.advance(100ms);
    auto more = items;
    for (int i = 0; i < 4; ++i)
        more.push_back(Row::make("new" + std::to_string(i)));
    TNQXListView::endBuildFrame();
    SlowRow::costsTime() = true;
    // The pre-building happens as the batch ends, inside this call, so rows have to stay slow
    // until it returns. With fast rows the budget could build all four directly and leave nothing
    // for the pool.
    performModelChangeBatch([&] { list->setItems(more); });
    SlowRow::costsTime() = false;
    // The budget built one entering row; the flush pre-built the other three into the pool, bound to their items.
    EXPECT_EQ(list->recyclePool().size(), 3u);
    // Being bound is what lets the next pass find each view by its model, so the rows appear
    // without being built a second time.
    EXPECT_EQ(boundInPool(*list), 3u);
    world.world.advance(17ms);
    EXPECT_EQ(shownKeys(*list).size(), 6u);
}

TEST(TNQXListViewPool, ARowHoldingTheFirstResponderOrFocusIsPreserved)
{
    ListWorld world(100);
    auto list = recyclingList(world, 100);
    auto row = list->rowViewForKey("r2");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(world.window->makeFirstResponder(row));
    // r2 lies at 40 to 60, far outside any margin here, so an ordinary row would have been
    // recycled. Giving its view to another item would move the keyboard focus to the wrong row.
    // The same scroll brings r51, at 1020, into view for the second half.
    world.scrollTo(1000);
    EXPECT_EQ(list->rowViewForKey("r2"), row) << "kept while it holds the first responder";

    auto focused = list->rowViewForKey("r51");
    ASSERT_NE(focused, nullptr);
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    // Both services are needed: one says that VoiceOver is on, the other which element its cursor
    // is on. r51 is then kept although the list is scrolled back to the top.
    TNQXListServices::shared().focusedElement = [focused] { return focused; };
    world.scrollTo(0);
    EXPECT_EQ(list->rowViewForKey("r51"), focused) << "and while VoiceOver's cursor is on it";
}

TEST(TNQXListViewPool, ShowMenuWithoutAMenuAnswersFalse)
{
    ListWorld world(100);
    auto list = recyclingList(world, 3);
    auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey("r0"));
    ASSERT_NE(row, nullptr);
    // Without a menu the action must answer false and pop nothing up, so the caller learns that it
    // was not handled.
    EXPECT_FALSE(row->accessibilityPerformShowMenu());
    EXPECT_TRUE(TNQXListServices::shared().poppedUpMenus.empty());

    auto menu = platform::appkit::Menu::create();
    menu->addItem(platform::appkit::MenuItemObject::create("Rename"));
    row->setMenu(menu);
    EXPECT_TRUE(row->accessibilityPerformShowMenu());
    ASSERT_EQ(TNQXListServices::shared().poppedUpMenus.size(), 1u);
    EXPECT_EQ(TNQXListServices::shared().poppedUpMenus.front().location.y, 10) << "at the row's centre";
    EXPECT_EQ(list->activeContextMenuRow(), row) << "the list tracks it for the row";
    EXPECT_TRUE(row->contextMenuShowing());
}

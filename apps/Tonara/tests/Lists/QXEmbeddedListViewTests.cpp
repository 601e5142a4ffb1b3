// QXEmbeddedListViewTests: the list that takes its rows' height: hugging, display deferred while hidden, the width
// catch-up, the enclosing list's reload and the boundary layout.
#include "QXEmbeddedListView.h"

#include <chrono>

#include "ListTesting.h"
#include "QXMotion.h"
#include "QXElement.h"
#include "WindowMode.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::View;

namespace {

// Records what entered at each pass and how often the list reloaded.
class RecordingEmbeddedList : public QXEmbeddedListView {
public:
    using QXEmbeddedListView::QXEmbeddedListView;
    // The entering keys are read before the base class places the rows. A pass with nothing
    // entering still adds an empty set, so entered.size() counts passes; a call made while the
    // list or an ancestor is hidden is passed on but not recorded.
    void placeRows(bool animated) override
    {
        if (!isHiddenOrHasHiddenAncestor())
            entered.push_back(enteringUIDs().value_or(Keys{}));
        QXEmbeddedListView::placeRows(animated);
    }
    void reloadItems(const Items& changed) override
    {
        ++reloads;
        QXEmbeddedListView::reloadItems(changed);
    }
    // Joins the keys of the passes from index `from` on. A caller takes entered.size() first and
    // passes it here later; if no pass came in between, the result is empty.
    Keys enteredSince(size_t from) const
    {
        Keys all;
        for (size_t i = from; i < entered.size(); ++i)
            all.insert(entered[i].begin(), entered[i].end());
        return all;
    }
    std::vector<Keys> entered;
    int reloads = 0;
};

// The frame starts with no height, so any height a test finds comes from the content or from a
// frame it sets. Rows are 20 points high unless their model gives a height of its own.
std::shared_ptr<RecordingEmbeddedList> makeEmbedded(Dictionary flex = {})
{
    TNQXListView::registerClasses();
    auto list = std::make_shared<RecordingEmbeddedList>(CGRectMake(0, 0, 200, 0));
    auto info = listInfo({{"qxItemHeight", 20}, {"qxFlex", Value(std::move(flex))}});
    platform::check(list->vlSetInfo(info).ok(), "the list takes its info");
    return list;
}

} // namespace

TEST(QXEmbeddedListView, HugsItsContent)
{
    ListWorld world;
    auto list = makeEmbedded();
    world.window->contentView()->addSubview(list);
    list->setItems(rows(3));
    // The width asked for makes no difference here, since the row height is fixed: 3 * 20 = 60
    // even for a width of 10.
    EXPECT_EQ(list->contentHeightForWidth(10), 60);
    EXPECT_EQ(list->vlSpecifiedSize().height, 60) << "the specified height follows the content";
    EXPECT_EQ(list->applyFrame(CGRectMake(0, 0, 200, 0)).size.height, 60) << "no height given: the content's";

    auto flat = makeEmbedded({{"hugy", false}});
    world.window->contentView()->addSubview(flat);
    flat->setItems(rows(3));
    EXPECT_EQ(flat->applyFrame(CGRectMake(0, 0, 200, 0)).size.height, 0) << "a list that does not hug keeps 0";

    // This list is never put in a window: the content height is worked out from the items alone,
    // and an empty list gives 0.
    auto empty = makeEmbedded();
    empty->setItems(TNQXListView::Items{});
    EXPECT_EQ(empty->contentHeightForWidth(500), 0);
}

TEST(QXEmbeddedListView, TheSpecifiedHeightMovesOnlyByHalfAPoint)
{
    ListWorld world;
    struct Case {
        CGFloat lastRow;
        CGFloat specified;
    };
    // Two rows stay at 20, so the content becomes 60.4 or 60.5 against a specified 60. A
    // difference of 0.4 is ignored, while exactly 0.5 is enough to move it.
    const Case cases[] = {{20.4, 60}, {20.5, 60.5}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.lastRow);
        // Each case needs a new list, because the result depends on the height specified before,
        // which has to be 60.
        auto list = makeEmbedded();
        world.window->contentView()->addSubview(list);
        TNQXListView::Items items{Row::make("a"), Row::make("b"), Row::make("c")};
        list->setItems(items);
        ASSERT_EQ(list->vlSpecifiedSize().height, 60);
        // The height is a plain field and setting it tells nobody, so reloadAll() is needed for
        // the list to ask again. The other rows keep -1, which leaves them at the info's 20.
        std::static_pointer_cast<Row>(items[2])->height = each.lastRow;
        list->reloadAll();
        EXPECT_DOUBLE_EQ(list->vlSpecifiedSize().height, each.specified);
    }
}

TEST(QXEmbeddedListView, AHiddenListDefersAndItsNewItemsEnterWhenShownSoon)
{
    ListWorld world;
    struct Case {
        const char* name;
        std::chrono::milliseconds shownAfter;
        bool otherOwner;
        bool enters;
    };
    // The time limit for entering lies between the two waits. The third case waits as briefly as
    // the first, so only the changed owner can keep its row from entering.
    const Case cases[] = {
        {"shown 0.3 s later: the new row enters", 300ms, false, true},
        {"shown 0.6 s later: a plain reload", 600ms, false, false},
        {"items of another owner never enter", 300ms, true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto list = makeEmbedded();
        world.window->contentView()->addSubview(list);
        auto owner = Row::make("owner");
        // The base model stands for the owner of the items. It is set before the first items, so
        // that replacing it while the list is hidden counts as a change of owner.
        list->vlHelper().setBaseModel(owner);
        auto items = rows(2);
        list->setItems(items);
        list->setHidden(true);
        // Taken once the list is hidden, so enteredSince(passes) leaves out the rows that entered
        // when the list was first filled.
        const size_t passes = list->entered.size();
        if (each.otherOwner)
            list->vlHelper().setBaseModel(Row::make("other"));
        items.push_back(Row::make("new"));
        list->setItems(items);
        EXPECT_EQ(list->entered.size(), passes) << "no pass while hidden";
        EXPECT_TRUE(list->displayDeferredWhileHidden());
        world.world.advance(each.shownAfter);
        // Read after the wait, so the one reload expected below is the one caused by showing the
        // list.
        const int reloads = list->reloads;
        list->setHidden(false);
        world.world.advance(1ms);
        EXPECT_EQ(list->reloads, reloads + 1) << "one reload on showing";
        EXPECT_FALSE(list->displayDeferredWhileHidden());
        EXPECT_EQ(list->enteredSince(passes).contains("new"), each.enters);
        // The new row is there in every case; the cases differ only in whether it counts as
        // entering.
        EXPECT_TRUE(list->rowViewForKey("new"));
    }
}

TEST(QXEmbeddedListView, NestedListsReloadTheOuterOncePerTurn)
{
    ListWorld world;
    auto outer = makeEmbedded();
    world.window->contentView()->addSubview(outer);
    outer->setItems(rows(2, "o"));
    auto inner = makeEmbedded();
    // The inner list sits inside a row of the outer one, so the list to reload is found further up
    // than the direct superview.
    outer->rowViewForKey("o0")->addSubview(inner);
    const int reloads = outer->reloads;
    // The inner height changes three times, to 20, 40 and 60, without the clock moving. The
    // changes share one pending reload, which runs at the advance below.
    for (size_t count = 1; count <= 3; ++count)
        inner->setItems(rows(count, "i"));
    EXPECT_TRUE(inner->ancestorReloadPending());
    world.world.advance(1ms);
    EXPECT_EQ(outer->reloads, reloads + 1);
    EXPECT_FALSE(inner->ancestorReloadPending());
}

TEST(QXEmbeddedListView, AReloadWhoseAncestorWentStillLetsTheNextChangeThrough)
{
    ListWorld world;
    auto inner = makeEmbedded();
    {
        auto outer = makeEmbedded();
        outer->setFrameSize(CGSizeMake(200, 100));
        outer->addSubview(inner);
        inner->setItems(rows(2, "i"));
        EXPECT_TRUE(inner->ancestorReloadPending());
        // The inner list leaves before the block ends and the outer list's last local reference
        // goes, so the reload still pending finds no ancestor to reload.
        inner->removeFromSuperview();
    }
    world.world.advance(1ms);
    EXPECT_FALSE(inner->ancestorReloadPending()) << "cleared though the ancestor was gone";

    auto next = makeEmbedded();
    next->setFrameSize(CGSizeMake(200, 100));
    next->addSubview(inner);
    const int reloads = next->reloads;
    // Going from 2 rows to 4 changes the height again. Had the pending mark stayed set, this
    // change would be taken as already queued and the new ancestor would never reload.
    inner->setItems(rows(4, "i"));
    world.world.advance(1ms);
    EXPECT_EQ(next->reloads, reloads + 1);
}

TEST(QXEmbeddedListView, TheWidthCatchUpWaitsForTheLastDeferredRow)
{
    ListWorld world;
    int caughtUp = 0;
    // The action is shared by the whole process, so a copy is kept and put back at the end. The
    // replacement refers to the local counter and must not outlive this test.
    auto saved = QXEmbeddedListView::catchUpAfterWidthChangeAction();
    QXEmbeddedListView::catchUpAfterWidthChangeAction() = [&](View&) { ++caughtUp; };
    TNQXListView::registerClasses();
    auto list = std::make_shared<RecordingEmbeddedList>(CGRectMake(0, 0, 200, 0));
    // Each row takes 1 ms of the virtual clock against a budget of 0.0015 s, so eight rows cannot
    // all be built in one pass.
    ASSERT_TRUE(list->vlSetInfo(slowListInfo(0.0015)).ok());
    world.window->contentView()->addSubview(list);
    list->setHidden(true);
    // The value is flipped, not set, so that it changes whatever it was before; the last line
    // flips it back. The change comes while the list is hidden, which leaves a catch-up owed when
    // it is shown.
    WindowMode::shared().setShowingAlerts(!WindowMode::shared().showingAlerts());
    list->setItems(rows(8));
    list->setHidden(false);
    EXPECT_TRUE(list->catchUpWhenBuilt());
    // The display on showing, with rows that take time to build (outside an advance: they move the clock).
    SlowRow::costsTime() = true;
    (void)list->vlUpdateCustom();
    // From here rows cost no time, so the ones left over can be built during the advances below.
    SlowRow::costsTime() = false;
    world.world.advance(1ms);
    EXPECT_FALSE(list->deferredRowKeys().empty()) << "the budget left rows for later frames";
    EXPECT_EQ(caughtUp, 0) << "not while rows wait";
    // The limit of 30 frames, about half a second, turns a list that never finishes into a failed
    // expectation instead of an endless loop.
    for (int frame = 0; frame < 30 && !list->deferredRowKeys().empty(); ++frame)
        world.world.advance(kDisplayFrame);
    world.world.advance(1ms);
    EXPECT_TRUE(list->deferredRowKeys().empty());
    EXPECT_EQ(caughtUp, 1) << "once, after the last";
    QXEmbeddedListView::catchUpAfterWidthChangeAction() = saved;
    WindowMode::shared().setShowingAlerts(!WindowMode::shared().showingAlerts());
}

TEST(QXEmbeddedListView, ABoundaryLayoutKeepsEachRowsPlaceAndTakesTheWidth)
{
    ListWorld world;
    auto list = makeEmbedded();
    world.window->contentView()->addSubview(list);
    list->setItems(rows(3));
    list->setFrameSize(CGSizeMake(150, list->frame().size.height));
    // Taken after the list has been narrowed to 150, so the comparison shows only what
    // synchronizeBoundaryLayout() does to the row.
    const CGRect before = list->rowViewForKey("r1")->frame();
    list->synchronizeBoundaryLayout();
    const CGRect after = list->rowViewForKey("r1")->frame();
    EXPECT_EQ(after.origin.y, before.origin.y);
    EXPECT_EQ(after.size.height, before.size.height);
    EXPECT_EQ(after.size.width, 150);
}

TEST(QXEmbeddedListView, WhileItsHostsBoundarySpringsLayoutPlacesNoRows)
{
    ListWorld world;
    auto host = std::make_shared<MarkupFlexHostView>(CGRectMake(0, 0, 200, 200));
    world.window->contentView()->addSubview(host);
    auto list = makeEmbedded();
    host->addSubview(list);
    list->setItems(rows(3));
    host->setSynchronizeLayoutToBoundaryWhileMoving(true);
    // The motion is given its present frame first and then a target 60 points wider, so it has a
    // way to go. The clock is not advanced afterwards, so the host is still moving when layout()
    // is called.
    host->vlHelper().motion().seedFrame(host->frame());
    host->vlHelper().motion().setTargetFrame(CGRectMake(0, 0, 260, 200), QXMotion::kFrameChannels);
    ASSERT_TRUE(host->vlHelper().motion().moving());
    list->setFrameSize(CGSizeMake(170, list->frame().size.height));
    // Counted after the resize, so only a pass started by layout() itself could raise it.
    const size_t passes = list->entered.size();
    const CGRect before = list->rowViewForKey("r2")->frame();
    list->layout();
    EXPECT_EQ(list->entered.size(), passes) << "no pass from layout while the boundary moves";
    const CGRect after = list->rowViewForKey("r2")->frame();
    EXPECT_EQ(after.origin.y, before.origin.y);
    EXPECT_EQ(after.size.width, 170) << "the rows follow the width";
}

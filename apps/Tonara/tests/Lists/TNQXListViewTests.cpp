// TNQXListViewTests: the list's configuration, items and their changes, geometry, and the placement pass.
#include "TNQXListView.h"

#include <chrono>

#include "platform/QuartzCore/MediaTime.h"

#include "ListTesting.h"
#include "QXElement.h"
#include "QXModelBatch.h"
#include "QXMotion.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXListItemValue.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::foundation::Array;

TEST(TNQXListView, InfoKeysFallBackToTheirDefaults)
{
    platform::testing::World world;
    // Inside this test the local name hides the Row of the list helpers.
    struct Row {
        const char* name;
        Dictionary info;
        CGFloat defaultHeight;
        CGFloat interItem;
        TNQXListInsets insets;
        bool hasDropContext;
        bool hasTemplate;
    };
    // The template's height comes first, then the list's, then 22, and a height of 0 or less is
    // passed over. So 30 wins over the list's 40, 0 gives way to 40, and -5 with no list height
    // ends at 22. The insets are read by the keys t, l, b and r, in the order the struct takes
    // them.
    const Row rows[] = {
        {"all absent", Dictionary{}, 22, 0, {}, false, false},
        {"the template's own height", Dictionary{{"qxListItemView", Value(Dictionary{{"qxDefaultItemHeight", 30}})}, {"qxItemHeight", 40}},
            30, 0, {}, false, true},
        {"a template height of 0 falls back to the list's", Dictionary{{"qxListItemView", Value(Dictionary{{"qxDefaultItemHeight", 0}})}, {"qxItemHeight", 40}},
            40, 0, {}, false, true},
        {"and a negative one to 22", Dictionary{{"qxListItemView", Value(Dictionary{{"qxDefaultItemHeight", -5}})}}, 22, 0, {}, false, true},
        {"set", Dictionary{{"qxInterItemHeight", 8}, {"qxContentInsets", Value(Dictionary{{"t", 1}, {"l", 2}, {"b", 3}, {"r", 4}})}, {"qxListDropContext", "devices"}},
            22, 8, {1, 2, 3, 4}, true, false},
        {"a drop context of the wrong type counts as absent", Dictionary{{"qxListDropContext", 7}}, 22, 0, {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto list = std::make_shared<TNQXListView>();
        ASSERT_TRUE(list->vlSetInfo(QXInfo::infoWithDictionary(Value(row.info))).ok());
        EXPECT_EQ(list->defaultItemHeight(), row.defaultHeight);
        EXPECT_EQ(list->interItemHeight(), row.interItem);
        EXPECT_EQ(list->contentInsets(), row.insets);
        EXPECT_EQ(list->dropContext().has_value(), row.hasDropContext);
        EXPECT_EQ(list->listItemViewInfo() != nullptr, row.hasTemplate);
        // None of the cases sets a budget, so this checks its default each time.
        EXPECT_EQ(list->rowBuildBudget(), 0);
    }
}

TEST(TNQXListView, ViewValueTakesOnlyAnArray)
{
    platform::testing::World world;
    auto list = makeList();
    EXPECT_FALSE(list->vlViewValue().has_value()) << "no items before any were set";
    auto a = Row::make("a");
    Array array;
    // The array holds wrappers around the models, while items() gives back the models themselves,
    // which is why the front item compares equal to a.
    array.append(Value(std::make_shared<TNQXListItemValue>(a)));
    EXPECT_TRUE(list->vlSetViewValue(Value(array)));
    ASSERT_TRUE(list->items().has_value());
    EXPECT_EQ(list->items()->front(), a);

    // An absent value is refused like one of the wrong type and does not clear the list.
    EXPECT_FALSE(list->vlSetViewValue(std::nullopt));
    EXPECT_FALSE(list->vlSetViewValue(Value("rows")));
    EXPECT_EQ(list->items()->size(), 1u) << "a refused value keeps the items";
    EXPECT_EQ(list->vlViewValue()->count(), 1u);
}

TEST(TNQXListView, RowKeysAreTheUidOrTheAddress)
{
    auto named = Row::make("speakers");
    auto unnamed = Row::make("");
    EXPECT_EQ(TNQXListView::rowKey(named), "speakers");
    // A row without a uid gets a key with the prefix p: that belongs to the object, so two objects
    // for the same content would not share it. The key means nothing once the object is gone.
    const auto key = TNQXListView::rowKey(unnamed);
    EXPECT_EQ(key.rfind("p:", 0), 0u);
    EXPECT_EQ(TNQXListView::rowKey(unnamed), key) << "the same object keeps its key";
}

// Records what the list's change sets held while its rows were placed.
class RecordingList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    // The sets are read before the base class places the rows, so each entry shows what that pass
    // was given. A missing entering set is stored as an empty one, so tests cannot tell the two
    // apart.
    void placeRows(bool animated) override
    {
        entering.push_back(enteringUIDs().value_or(Keys{}));
        landing.push_back(landingUIDs());
        placements.push_back(animated);
        TNQXListView::placeRows(animated);
    }
    // Counts the call and does not pass it on, so no row is selected in place of a removed one in
    // tests that use this class.
    void reconcileSelection(const Items&) override { ++reconciled; }
    std::vector<Keys> entering;
    std::vector<Keys> landing;
    std::vector<bool> placements;
    int reconciled = 0;
};

TEST(TNQXListView, ItemChangesEnterLandAndFollowTheModelsVeto)
{
    ListWorld world;
    auto list = std::make_shared<RecordingList>(CGRectMake(0, 0, 200, 0));
    TNQXListView::registerClasses();
    ASSERT_TRUE(list->vlSetInfo(listInfo()).ok());
    world.show(list);
    auto a = Row::make("a");
    auto b = Row::make("b");
    auto c = Row::make("c");

    list->setItems(TNQXListView::Items{a, b});
    EXPECT_TRUE(list->entering.back().empty()) << "the first assignment has nothing to enter";

    // Only c is new against the previous items, so a and b do not enter again.
    list->setItems(TNQXListView::Items{a, b, c});
    EXPECT_EQ(list->entering.back(), TNQXListView::Keys{"c"});

    // Marks c before the assignment that moves it to the front. The mark is kept with a time: 400
    // ms later it still holds, and the next assignment uses it up.
    list->markLanding({c});
    world.world.advance(400ms);
    list->setItems(TNQXListView::Items{c, a, b});
    EXPECT_EQ(list->landing.back(), TNQXListView::Keys{"c"}) << "within 0.5 s the landing keys serve the assignment";
    list->setItems(TNQXListView::Items{a, b, c});
    EXPECT_TRUE(list->landing.back().empty()) << "and only that one";

    list->markLanding({c});
    // Now the wait is longer than the 0.5 s the mark lasts, so the same move of c counts as an
    // ordinary one.
    world.world.advance(600ms);
    list->setItems(TNQXListView::Items{c, a, b});
    EXPECT_TRUE(list->landing.back().empty()) << "0.6 s later they are dropped before the pass";

    list->reloadItems({b});
    EXPECT_EQ(list->entering.back(), TNQXListView::Keys{"b"}) << "a reloaded item enters anew";

    // Taken before the vetoed assignment, since the earlier ones may already have raised the
    // count.
    const int reconciled = list->reconciled;
    auto model = Row::make("owner");
    model->animates = false;
    list->vlHelper().setModel(model);
    list->vlHelper().setBaseModel(model);
    // Drops b and c, a plain removal, so it is the model's veto that keeps the selection from
    // being reconciled.
    list->setItems(TNQXListView::Items{a});
    EXPECT_FALSE(list->placements.back()) << "the model's veto places without animation";
    EXPECT_EQ(list->reconciled, reconciled) << "and reconciles no selection";
}

TEST(TNQXListView, GeometryGivesHiddenRowsNoRoomAndKeepsTheDefaultForNegativeAnswers)
{
    platform::testing::World world;
    auto list = makeList(listInfo({{"qxInterItemHeight", 8}, {"qxBottomHeight", 5}}));
    list->setItems(TNQXListView::Items{Row::make("a", 20), Row::make("b", 0), Row::make("c", 20), Row::make("d", -1)});
    // a fills 0 to 20. b is hidden: it sits at 20 and adds neither height nor a gap. c starts
    // after one gap of 8, at 28, and ends at 48. d starts at 56 and takes the default of 22, which
    // ends the rows at 78; the bottom height of 5 is added after that. If b had its own gap, c
    // would start at 36.
    EXPECT_EQ(list->tops(), (std::vector<CGFloat>{0, 20, 28, 56}));
    EXPECT_EQ(list->heights(), (std::vector<CGFloat>{20, 0, 20, 22})) << "-1 keeps the default, 0 hides";
    EXPECT_EQ(list->contentHeight(), 78 + 5);
    EXPECT_FALSE(list->viewMap().contains("b")) << "a hidden row never gets a view";
}

TEST(TNQXListView, ManyHiddenRowsCostNoViewsAndTwoBinarySearches)
{
    ListWorld world;
    auto list = makeList();
    world.show(list);
    TNQXListView::Items items{Row::make("shown", 30)};
    // These rows have no height, so all of them lie at 30, right under the one visible row.
    for (int i = 0; i < 10000; ++i)
        items.push_back(Row::make("hidden" + std::to_string(i), 0));
    list->setItems(items);
    EXPECT_EQ(shownKeys(*list), (std::vector<std::string>{"shown"}));
    EXPECT_EQ(list->contentHeight(), 30);
    // The range is half open and counts hidden rows, so 0 to 10001 covers every item although one
    // row alone has a view. Code that walks this range must skip rows without height itself.
    EXPECT_EQ(list->rowRange(0, 300), (std::pair<size_t, size_t>{0, 10001})) << "hidden rows after it lie at its end";
    EXPECT_EQ(list->rowRange(31, 300).first, list->rowRange(31, 300).second) << "nothing below the content";
}

TEST(TNQXListView, OnlyNearbyRowsAndTheFirstAndLastAreBuilt)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    list->setItems(rows(100));
    // 0…100 visible, widened by 100: rows 0 to 9, and the last.
    auto keys = shownKeys(*list);
    // The widened window reaches from 0 to 200, which is ten rows of 20; the last row, far below
    // it, makes eleven.
    EXPECT_EQ(keys.size(), 11u);
    EXPECT_EQ(keys.front(), "r0");
    EXPECT_EQ(keys.back(), "r99") << "the last row always has a view";

    // The view now shows 1000 to 1100, and widened it covers 900 to 1200. r45 starts at 900 and is
    // built; r20 at 400 and r5 at 100 lie above it and are not.
    world.scrollTo(1000);
    keys = shownKeys(*list);
    EXPECT_EQ(keys.front(), "r0") << "the first row too";
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "r45") != keys.end());
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "r20") == keys.end());
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "r5") == keys.end()) << "rows scrolled away are gone";
    const auto row = list->rowViewForKey("r50");
    ASSERT_NE(row, nullptr);
    // Scrolling does not change a row's place in the list: row 50 stays at 50 times 20.
    EXPECT_TRUE(CGRectEqualToRect(row->frame(), CGRectMake(0, 1000, 200, 20)));
}

// Pins the rows whose uid starts with "h".
class SectionList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    // Uids beginning with h make a row a header, so the other rows in the test must start with
    // another letter.
    bool isPinnedItem(const Item& item) const override { return item->uid().rfind("h", 0) == 0; }
};

TEST(TNQXListView, APinnedHeaderSticksAndIsPushedUpByTheNext)
{
    ListWorld world(100);
    auto list = std::make_shared<SectionList>(CGRectMake(0, 0, 200, 0));
    TNQXListView::registerClasses();
    ASSERT_TRUE(list->vlSetInfo(listInfo({{"qxItemHeight", 20}})).ok());
    world.show(list);
    TNQXListView::Items items{Row::make("h1")};
    for (int i = 0; i < 20; ++i)
        items.push_back(Row::make("a" + std::to_string(i)));
    items.push_back(Row::make("h2"));
    for (int i = 0; i < 20; ++i)
        items.push_back(Row::make("b" + std::to_string(i)));
    list->setItems(items);

    struct Step {
        CGFloat scroll;
        CGFloat h1Top;
    };
    // h2 sits at 420: h1 sticks at the visible top until h2 reaches it, then goes up with it.
    for (const Step step : {Step{0, 0}, Step{200, 200}, Step{410, 400}}) {
        SCOPED_TRACE(step.scroll);
        world.scrollTo(step.scroll);
        auto header = list->rowViewForKey("h1");
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->frame().origin.y, step.h1Top);
    }
    EXPECT_EQ(list->subviews().back(), list->rowViewForKey("h2")) << "pinned rows lie in front";
}

TEST(TNQXListView, AGlidingRowKeepsItsViewWhileItsFrameMeetsTheWindow)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    auto items = rows(60);
    list->setItems(items);
    auto row = list->rowViewForKey("r3");
    ASSERT_NE(row, nullptr);
    // r3 moves far down: it glides there from its old place, still inside the window.
    auto moved = items;
    // Takes r3 out and puts it back at index 49, moving r4 to r49 up by one. Its new top is 980,
    // far outside the widened window of 0 to 200, so only the glide from its old place can keep
    // the view.
    std::rotate(moved.begin() + 3, moved.begin() + 4, moved.begin() + 50);
    list->setItems(moved);
    EXPECT_EQ(list->rowViewForKey("r3"), row) << "kept while gliding through the window";
    // Two seconds let the glide finish. The pass that follows then judges r3 by its settled frame
    // and drops the view.
    world.world.advance(2s);
    list->placeRows(false);
    EXPECT_EQ(list->rowViewForKey("r3"), nullptr) << "gone once it settled outside";
}

TEST(TNQXListView, SelectedRowsStackInFrontAndAnUnchangedOrderIsLeftAlone)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    auto root = Row::make("root");
    auto scope = QXScope::registerScopeForRoot(*root);
    auto items = rows(4);
    for (const auto& item : items)
        root->addSubModel(item);
    // The rows must be under the root with its scope, since that is how the list finds the
    // selection used below.
    list->setItems(items);
    root->selection()->selectAsAnchor("r1");
    list->placeRows(true);
    EXPECT_EQ(list->subviews().back(), list->rowViewForKey("r1")) << "the selected row in front of the plain ones";

    const auto order = list->subviews();
    // With nothing selected r1 is a plain row again. Being last among plain rows breaks no rule,
    // so the pass has no reason to move any view.
    root->selection()->clear();
    list->placeRows(false);
    EXPECT_EQ(list->subviews(), order) << "a plain pass keeps an order that still holds";
}

// Asks for two more passes from inside each pass, so that the follow-ups outrun the limit.
class ReentrantList : public TNQXListView {
public:
    using TNQXListView::TNQXListView;
    // Runs inside every pass, so the placeRows call here arrives while one is still under way. It
    // has to be put off until that pass ends: running it on the spot would recurse without end.
    void rememberSelection(const Items&) override
    {
        ++passes;
        placeRows(false);
    }
    int passes = 0;
};

TEST(TNQXListView, RequestsDuringAPassRunAfterItFivePassesAtMost)
{
    ListWorld world;
    auto list = std::make_shared<ReentrantList>(CGRectMake(0, 0, 200, 0));
    TNQXListView::registerClasses();
    ASSERT_TRUE(list->vlSetInfo(listInfo()).ok());
    world.show(list);
    list->setItems(rows(3));
    // Showing the list and setting its items have already run passes, so the count starts again
    // for the single request below.
    list->passes = 0;
    list->placeRows(false);
    // The requested pass and four follow-ups. The fifth asks for another one too, but that request
    // is dropped, and the list must still end up ready for the next call.
    EXPECT_EQ(list->passes, 5);
    EXPECT_FALSE(list->isPlacingRows());
}

TEST(TNQXListView, ARevealBelowTheFrameWaitsForItToGrow)
{
    ListWorld world(100);
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    auto root = Row::make("root");
    auto scope = QXScope::registerScopeForRoot(*root);
    auto items = rows(50);
    for (const auto& item : items)
        root->addSubModel(item);
    // Fifty rows of 20 make a list 1000 high, with r40 between 800 and 820.
    list->setItems(items);
    // The frame is cut short, as while the list's own frame still glides.
    list->setFrameSize(CGSizeMake(200, 300));
    root->selection()->setRevealUID("r40");
    list->placeRows(false);
    // With the frame cut at 300, r40 lies beyond its end. The pass moves the request from the
    // selection into the list's pending key and does not scroll yet.
    EXPECT_EQ(list->pendingRevealKey(), std::optional<std::string>("r40"));
    EXPECT_EQ(root->selection()->revealUID(), "") << "the request is taken";
    EXPECT_EQ(world.scroll->contentView()->bounds().origin.y, 0);

    // Setting the size is enough to start the reveal; no further pass is requested here. At 1000
    // the frame contains r40, so the pending key is cleared and the glide begins.
    list->setFrameSize(CGSizeMake(200, 1000));
    EXPECT_EQ(list->pendingRevealKey(), std::nullopt);
    EXPECT_TRUE(list->revealGlide()) << "a list on screen glides there";
    world.world.advance(std::chrono::seconds(2));
    // The view scrolls just far enough to show the whole row: its bottom edge at 820 less the
    // view's height of 100 gives 720.
    EXPECT_EQ(world.scroll->contentView()->bounds().origin.y, 820 - 100) << "row 40 at the bottom of the view";
}

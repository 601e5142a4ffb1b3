// QXListAccessibilityRowViewTests: row frames and content fitting, click routing and the control click's selection,
// the row as an accessibility element, its moved notices and announcements, and the context menu's style.
#include "QXListAccessibilityRowView.h"

#include <chrono>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Menu.h"

#include "ListTesting.h"
#include "QXAccessibilityFocusRecord.h"
#include "QXButtonView.h"
#include "QXListScrollView.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TNQXContainerView.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::AccessibilityNotifications;
using platform::appkit::View;

namespace {

// The row comes back in no list and no window, so each test decides where it goes. A refused info
// stops at the check here, not later as a puzzling failure in the test that asked for the row.
std::shared_ptr<QXListAccessibilityRowView> makeRow(Dictionary info = {}, CGRect frame = CGRectMake(0, 0, 200, 20))
{
    auto row = std::make_shared<QXListAccessibilityRowView>(frame);
    platform::check(row->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "the row takes its info");
    return row;
}

std::shared_ptr<QXMarkupAccessibilityHostView> makeHost(Dictionary info)
{
    // Set after the caller's keys, so it overrides whatever they say about being ignored: the
    // tests need a host that takes part in accessibility.
    info.set("axIsIgnored", false);
    auto host = std::make_shared<QXMarkupAccessibilityHostView>(CGRectMake(0, 0, 200, 20));
    platform::check(host->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok(), "the host takes its info");
    return host;
}

// Counts since the last reset of the posted notices, over all elements and not just one row. A
// test that wants its own notices alone must reset after its set-up.
size_t countPosted(const std::string& name)
{
    size_t count = 0;
    for (const auto& notice : AccessibilityNotifications::posted())
        count += notice.name == name;
    return count;
}

// Returns the spoken texts in the order they were posted. Notices of other names are passed over,
// and so is an announcement that carries no text; a text of another type than string would make
// std::get throw and fail the test.
std::vector<std::string> announcements()
{
    std::vector<std::string> texts;
    for (const auto& notice : AccessibilityNotifications::posted()) {
        if (notice.name != platform::appkit::kAccessibilityAnnouncementRequestedNotification)
            continue;
        if (auto found = notice.userInfo.find(platform::appkit::kAccessibilityAnnouncementKey); found != notice.userInfo.end())
            texts.push_back(std::get<std::string>(found->second));
    }
    return texts;
}

} // namespace

TEST(QXListAccessibilityRowView, FramesSnapInsideAListOnly)
{
    ListWorld world;
    struct Case {
        const char* name;
        bool inList;
        bool growingScroll;
        CGRect given;
        CGFloat y;
        CGFloat height;
    };
    const Case cases[] = {
        {"outside a list unchanged", false, false, CGRectMake(0, 10.4, 200, 20.2), 10.4, 20.2},
        {"inside, to whole points", true, false, CGRectMake(0, 10.4, 200, 20.2), 10, 21},
        {"halves away from zero", true, false, CGRectMake(0, -0.5, 200, 20), -1, 21},
        {"under a growing list scroll view, to the backing scale", true, true, CGRectMake(0, 10.3, 200, 20), 10.5, 20},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto row = makeRow();
        auto list = makeList();
        // Declared outside the branch so that the scroll view outlives it and still encloses the
        // list when the row's frame is set below.
        std::shared_ptr<QXListScrollView> scroll;
        if (each.growingScroll) {
            // No window: the scale of a retina screen.
            scroll = QXListScrollView::create(CGRectMake(0, 0, 200, 300));
            ASSERT_TRUE(scroll->vlSetInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxFlex", Value(Dictionary{{"grow", 1}})}}))).ok());
            scroll->setDocumentView(list);
        }
        // After the list found its place: the pass it runs there keeps only the rows of its items.
        if (each.inList) {
            list->setFrameSize(CGSizeMake(200, 400));
            list->addSubview(row);
        }
        // The frame goes in through the row's own setter, after the row has its superview, because
        // whether and how it snaps depends on the views above it at that moment.
        row->vlSetRowFrame(each.given);
        EXPECT_DOUBLE_EQ(row->frame().origin.y, each.y);
        EXPECT_DOUBLE_EQ(row->frame().size.height, each.height);
    }
}

// Covers both ways a frame reaches the list: set directly on one row, which tells the list at
// once, and set by the list's own placing pass, which gathers the changes of its rows into a
// single call.
TEST(QXListAccessibilityRowView, EveryFrameIsToldToTheList)
{
    ListWorld world;
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    list->setItems(rows(3));
    int told = 0;
    // Installed after the items are set, so the placing of the new rows is not in the count.
    list->setOnRowFrameChange([&] { ++told; });
    auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey("r1"));
    ASSERT_TRUE(row);
    row->vlSetRowFrame(row->frame());
    EXPECT_EQ(told, 1) << "even a frame that changes nothing";
    told = 0;
    // The list holds three rows here, so a call for each of them would give 3 instead of 1.
    list->placeRows(false);
    EXPECT_EQ(told, 1) << "while placing, once after the pass";
}

// A lone child is stretched to the row's size when its origin counts as zero. The limit lies
// between 0.4, which still fits, and 0.5, which doesn't; a second child rules fitting out even
// when the first sits exactly at the origin.
TEST(QXListAccessibilityRowView, ContentFitsAtTheOriginFourLevelsDeep)
{
    ListWorld world;
    struct Case {
        const char* name;
        CGPoint childOrigin;
        bool secondChild;
        bool fitted;
    };
    const Case cases[] = {
        {"a child at (0.4, 0)", {0.4, 0}, false, true},
        {"a child at (0.5, 0)", {0.5, 0}, false, false},
        {"two children", {0, 0}, true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto list = makeList();
        list->setFrameSize(CGSizeMake(200, 400));
        auto row = makeRow();
        list->addSubview(row);
        auto child = View::create(CGRectMake(each.childOrigin.x, each.childOrigin.y, 50, 5));
        row->addSubview(child);
        if (each.secondChild)
            row->addSubview(View::create(CGRectMake(0, 0, 10, 10)));
        // Asked before the row gets its new frame: whether a view can be fitted follows from its
        // place among the views, not from its present size.
        EXPECT_EQ(QXListAccessibilityRowView::fittedFrame(*child).has_value(), each.fitted);
        row->vlSetRowFrame(CGRectMake(0, 0, 180, 30));
        // The child starts at 50 by 5, so it can only measure 180 by 30 if the row resized it. For
        // the cases that don't fit, the comparison must come out false.
        EXPECT_EQ(CGSizeEqualToSize(child->frame().size, CGSizeMake(180, 30)), each.fitted);
    }
    // Five single children, one in the other: the fifth keeps its frame.
    auto list = makeList();
    list->setFrameSize(CGSizeMake(200, 400));
    auto row = makeRow();
    list->addSubview(row);
    std::vector<std::shared_ptr<View>> chain;
    std::shared_ptr<View> parent = row;
    // Each view goes into the one before, so chain[0] is the row's direct child and chain[4] lies
    // five levels down. All start at 10 by 10, which makes an untouched level easy to tell from a
    // fitted one.
    for (int level = 0; level < 5; ++level) {
        auto view = View::create(CGRectMake(0, 0, 10, 10));
        parent->addSubview(view);
        chain.push_back(view);
        parent = view;
    }
    row->vlSetRowFrame(CGRectMake(0, 0, 120, 24));
    EXPECT_EQ(chain[3]->frame().size, CGSizeMake(120, 24)) << "the fourth level is fitted";
    EXPECT_EQ(chain[4]->frame().size, CGSizeMake(10, 10)) << "the fifth is not";
    EXPECT_EQ(QXListAccessibilityRowView::fittedFrame(*chain[3]), CGRectMake(0, 0, 120, 24));
    EXPECT_FALSE(QXListAccessibilityRowView::fittedFrame(*chain[4]));
}

// The three areas lie side by side: the label from 0 to 50, the button from 60 to 110 and the
// nested row from 120 to 200. With a double-click key the row takes the hit from a plain view, yet
// the button still gets its own.
TEST(QXListAccessibilityRowView, ClicksReachTheRowOutsideControlsWithADoubleClickKey)
{
    ListWorld world;
    for (bool doubleClick : {false, true}) {
        SCOPED_TRACE(doubleClick ? "with qxDoubleClickKey" : "without");
        auto row = makeRow(doubleClick ? Dictionary{{"qxDoubleClickKey", "open"}} : Dictionary{}, CGRectMake(0, 0, 200, 40));
        auto label = View::create(CGRectMake(0, 0, 50, 40));
        auto button = std::make_shared<QXButtonView>(CGRectMake(60, 0, 50, 40));
        auto nested = makeRow({}, CGRectMake(120, 0, 80, 40));
        auto inNested = View::create(CGRectMake(0, 0, 80, 40));
        row->addSubview(label);
        row->addSubview(button);
        row->addSubview(nested);
        nested->addSubview(inNested);
        EXPECT_EQ(row->hitTest(CGPointMake(10, 10)), doubleClick ? std::shared_ptr<View>(row) : label);
        EXPECT_EQ(row->hitTest(CGPointMake(70, 10)), std::shared_ptr<View>(button));
        // The nested row has no double-click key, so its content answers in both runs: the outer
        // row's key doesn't reach into a row inside it.
        EXPECT_EQ(row->hitTest(CGPointMake(130, 10)), inNested);
    }
}

// A control click changes the selection only when neither the row's model nor one of its
// sub-models is selected. Otherwise the selection stays whole, so that a menu can act on several
// rows.
TEST(QXListAccessibilityRowView, AControlClickSelectsOnlyARowOutsideTheSelection)
{
    ListWorld world;
    auto root = Row::make("root");
    auto scope = QXScope::registerScopeForRoot(*root);
    auto a = Row::make("a");
    auto b = Row::make("b");
    auto child = Row::make("b.child");
    root->addSubModel(a);
    root->addSubModel(b);
    b->addSubModel(child);
    auto rowFor = [](const std::shared_ptr<Row>& model) {
        auto row = makeRow();
        // Model and base model are the same object here, so the test doesn't tell which of the two
        // the row compares with the selection.
        row->vlHelper().setModel(model);
        row->vlHelper().setBaseModel(model);
        return row;
    };
    auto& selection = *root->selection();

    selection.setSelectedUIDs({"a", "root"});
    rowFor(a)->qxSelectForControlClick();
    EXPECT_EQ(selection.selectedUIDs(), (std::vector<std::string>{"a", "root"})) << "a multiple selection stays";

    selection.setSelectedUIDs({"b.child"});
    rowFor(b)->qxSelectForControlClick();
    EXPECT_EQ(selection.selectedUIDs(), std::vector<std::string>{"b.child"}) << "a selected sub-model stays";

    selection.setSelectedUIDs({"a"});
    // Neither b nor b.child is selected now, so b replaces a; the click doesn't add to the
    // selection.
    rowFor(b)->qxSelectForControlClick();
    EXPECT_EQ(selection.selectedUIDs(), std::vector<std::string>{"b"});
}

// The row finds the host among its subviews and answers from it. The label wins over the title,
// children show through only for "contain", and the host's role is taken over when it is a
// disclosure triangle.
TEST(QXListAccessibilityRowView, AHostChildLendsTheRowItsAnswers)
{
    ListWorld world;
    struct Case {
        const char* name;
        Dictionary host;
        bool children;
        std::optional<std::string> label;
        std::string role;
    };
    const Case cases[] = {
        {"combine: no children, the label before the title", Dictionary{{"axChildren", "combine"}, {"axLabel", "Speakers"}, {"axTitle", "Title"}},
            false, "Speakers", platform::appkit::kAccessibilityRowRole},
        {"ignore: no children, the title without a label", Dictionary{{"axChildren", "ignore"}, {"axTitle", "Title"}}, false, "Title",
            platform::appkit::kAccessibilityRowRole},
        {"contain: the host's children", Dictionary{{"axChildren", "contain"}, {"axLabel", "Group"}}, true, "Group",
            platform::appkit::kAccessibilityRowRole},
        {"a disclosure", Dictionary{{"axChildren", "ignore"}, {"axRole", platform::appkit::kAccessibilityDisclosureTriangleRole}, {"axLabel", "More"}},
            false, "More", platform::appkit::kAccessibilityDisclosureTriangleRole},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto row = makeRow();
        auto host = makeHost(each.host);
        row->addSubview(host);
        auto button = std::make_shared<QXButtonView>(CGRectMake(0, 0, 20, 20));
        // Gives the host a real element in every case. An empty answer for "combine" and "ignore"
        // therefore comes from the mode, not from a host with nothing in it.
        button->setAccessibilityElement(true);
        host->addSubview(button);
        ASSERT_EQ(row->accessibilityHostChild(), host);
        // No value and an empty list both count as having no children, so the row may answer
        // either way.
        EXPECT_EQ(row->accessibilityChildren().has_value() && !row->accessibilityChildren()->empty(), each.children);
        EXPECT_EQ(row->accessibilityLabel(), each.label);
        // A row that is no disclosure reads as a row of its list, never as having no role.
        EXPECT_EQ(row->accessibilityRole(), each.role);
        if (each.role == platform::appkit::kAccessibilityDisclosureTriangleRole) {
            EXPECT_EQ(row->accessibilityRoleDescription(),
                platform::appkit::accessibilityRoleDescription(platform::appkit::kAccessibilityDisclosureTriangleRole, std::nullopt));
        }
    }
}

// The hint and the actions are worked out when asked for: the same row has none before the
// services call its list reorderable, and has both right after, with no update in between.
TEST(QXListAccessibilityRowView, ReorderHintAndActionsOnlyInAReorderableList)
{
    ListWorld world;
    auto list = makeList();
    list->setFrameSize(CGSizeMake(200, 100));
    auto row = makeRow();
    list->addSubview(row);
    auto model = Row::make("m");
    row->vlHelper().setBaseModel(model);
    EXPECT_FALSE(row->accessibilityHelp());
    EXPECT_TRUE(row->accessibilityCustomActions()->empty());

    std::vector<bool> moves;
    // Compares addresses, so this one list is reorderable and no other.
    TNQXListServices::shared().listReorderable = [&](const TNQXListView& asked) { return &asked == list.get(); };
    // The returned value tells the action whether the move worked. It is true only for the row's
    // base model, so a successful perform() also proves that the right model was handed over.
    TNQXListServices::shared().moveSelectedRows = [&](TNQXListView&, bool forward, const std::shared_ptr<QXModelBase>& moved) {
        moves.push_back(forward);
        return moved == model;
    };
    EXPECT_EQ(row->accessibilityHelp(), std::optional<std::string>("To reorder, press Option-Up Arrow or Option-Down Arrow."));
    auto actions = *row->accessibilityCustomActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->name(), "Move Up");
    EXPECT_EQ(actions[1]->name(), "Move Down");
    EXPECT_TRUE(actions[0]->perform());
    EXPECT_TRUE(actions[1]->perform());
    // Move Up passes false for forward and Move Down passes true, in the order they were performed
    // above.
    EXPECT_EQ(moves, (std::vector<bool>{false, true}));

    auto outside = makeRow();
    EXPECT_TRUE(outside->accessibilityCustomActions()->empty()) << "no list, no actions";
}

// Every change of origin starts the wait of 0.05 s again, so a row in motion posts nothing until
// it rests.
TEST(QXListAccessibilityRowView, AGlidingRowPostsOneMovedNotice)
{
    ListWorld world;
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    auto row = makeRow();
    world.window->contentView()->addSubview(row);
    setAccessibilityFocusRecord(row, nullptr);
    // After the set-up, so that notices from adding the row and setting the focus record are not
    // counted.
    AccessibilityNotifications::reset();

    row->setFrameSize(CGSizeMake(200, 30));
    world.world.advance(100ms);
    EXPECT_EQ(countPosted(platform::appkit::kAccessibilityMovedNotification), 0u) << "a new size alone moves nothing";

    // The steps come 10 ms apart, well inside the wait, so none of them lets it run out. The last
    // change is 10 ms old when the loop ends; 45 ms more makes 55 ms, just past the 50.
    for (int step = 0; step < 10; ++step) {
        row->setFrameOrigin(CGPointMake(0, 2.0 * step + 2));
        world.world.advance(10ms);
    }
    EXPECT_EQ(countPosted(platform::appkit::kAccessibilityMovedNotification), 0u);
    EXPECT_TRUE(row->accessibilityMovedPending());
    world.world.advance(45ms);
    EXPECT_EQ(countPosted(platform::appkit::kAccessibilityMovedNotification), 1u) << "0.05 s after the last change";
    EXPECT_EQ(countPosted(platform::appkit::kAccessibilityLayoutChangedNotification), 1u);
    EXPECT_FALSE(row->accessibilityMovedPending());

    TNQXListServices::shared().voiceOverActive = [] { return false; };
    row->setFrameOrigin(CGPointMake(0, 50));
    world.world.advance(100ms);
    EXPECT_EQ(countPosted(platform::appkit::kAccessibilityMovedNotification), 1u) << "none while VoiceOver is off";
    clearAccessibilityFocusRecord();
}

// A text is held back until the row rests, and a newer text takes the place of the one still
// waiting.
TEST(QXListAccessibilityRowView, AnAnnouncementWaitsForTheRowToSettle)
{
    ListWorld world;
    TNQXListServices::shared().voiceOverActive = [] { return true; };
    auto row = makeRow();
    world.window->contentView()->addSubview(row);
    AccessibilityNotifications::reset();

    row->announceAfterMove("Moved to position 2 of 3");
    world.world.advance(110ms);
    EXPECT_EQ(announcements(), std::vector<std::string>{"Moved to position 2 of 3"}) << "a still row speaks 0.1 s later";

    AccessibilityNotifications::reset();
    row->setFrameOrigin(CGPointMake(0, 10));
    row->announceAfterMove("first");
    row->announceAfterMove("second");
    world.world.advance(30ms);
    // This move comes 30 ms after the texts were given and while the first move's wait still runs,
    // so the row has to settle anew before it speaks.
    row->setFrameOrigin(CGPointMake(0, 20));
    world.world.advance(120ms);
    EXPECT_EQ(announcements(), std::vector<std::string>{"second"}) << "only the later text, once the row settled";
}

TEST(QXListAccessibilityRowView, TheContextMenuStyleGoesWithTheWindow)
{
    ListWorld world;
    auto list = makeList(listInfo({{"qxItemHeight", 20}}));
    world.show(list);
    list->setItems(rows(2));
    auto row = std::dynamic_pointer_cast<QXListAccessibilityRowView>(list->rowViewForKey("r0"));
    // Stops the test here if the list made no row of this class, since the lines below use the row
    // without asking again.
    ASSERT_TRUE(row);
    auto container = std::make_shared<TNQXContainerView>(CGRectMake(0, 0, 100, 20));
    row->addSubview(container);
    auto menu = platform::appkit::Menu::create("");
    menu->addItem(platform::appkit::MenuItemObject::create("Rename", "rename:", ""));
    list->registerContextMenu(menu, row);
    auto styles = row->vlUpdateCustomStyles();
    EXPECT_NE(std::find(styles.begin(), styles.end(), "contextMenu"), styles.end());
    EXPECT_TRUE(container->contextMenuShowing()) << "the row's containers show it too";

    // The local pointer keeps the row alive, so its styles can still be asked for once it has left
    // the list. The menu stays registered; being out of the window is enough to lose the style.
    row->removeFromSuperview();
    styles = row->vlUpdateCustomStyles();
    EXPECT_EQ(std::find(styles.begin(), styles.end(), "contextMenu"), styles.end()) << "lost at once out of the window";
    EXPECT_FALSE(row->contextMenuShowing());
    EXPECT_FALSE(container->contextMenuShowing());
}

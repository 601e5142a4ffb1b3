// TNQXListViewTouchTests: two fingers dragged over a list: the recogniser made once from system 27 on, when the
// gesture may begin by the template's "qxSelectable", the row nearest the fingers, a multiple selection taking in the
// rows passed over with the anchor following and a single one following the fingers, the inner of nested lists
// winning, and the scroll near the edges (faster towards the edge, a stalled frame's step limited, nothing when the
// clip cannot move).
#include "TNQXListView.h"

#include <chrono>
#include <cmath>

#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Window.h"
#include "platform/System/OperatingSystemVersion.h"

#include "ListTesting.h"
#include "QXScope.h"
#include "QXSelection.h"
#include "TouchExtendSelectionDelegate.h"

#include <gtest/gtest.h>

using namespace listtesting;
using namespace std::chrono_literals;
using platform::appkit::GestureRecognizer;
using platform::appkit::PanGestureRecognizer;
using platform::appkit::Touch;
using platform::appkit::TouchEvent;
using platform::system::OperatingSystemVersion;

namespace {

// Drives a list with made-up two-finger touches on a virtual clock and reads back what they did to
// the selection and the scroll position. TouchWorld builds the list, its rows and the owner whose
// selection the list changes. Its helpers turn a y in the list into window points and deliver them
// to the view, where the list's own recogniser and delegate take over. The tests then compare the
// selected uids, the anchor and the clip's origin. A gesture has to be begun, moved and lifted in
// that order, and scrolling shows only once a test advances the clock.
class PickRow : public Row, public QXListSelectable {
public:
    static std::shared_ptr<PickRow> make(const std::string& uid, CGFloat height = -1, bool selectable = true)
    {
        auto row = std::make_shared<PickRow>();
        row->adoptUID(uid);
        row->height = height;
        row->selectable = selectable;
        return row;
    }
    bool isSelectable() const override { return selectable; }
    bool selectable = true;
};

// An empty optional leaves the key out of the template altogether, which is a different case from
// a value of 0. Rows made with the default height of -1 are expected to come out 20 points high,
// the qxItemHeight given here, and centreOf relies on that.
std::shared_ptr<QXInfo> touchInfo(std::optional<double> selectable)
{
    Dictionary row = rowTemplate();
    if (selectable)
        row.set("qxSelectable", *selectable);
    return QXInfo::infoWithDictionary(Value(Dictionary{{"qxListItemView", Value(row)}, {"qxItemHeight", 20}}));
}

// The system version the test asks for, the default one again at its end.
struct SystemVersion {
    // The version is one setting for the whole process and the previous one is not saved. Of two
    // worlds alive together the later one decides the version for both, and the first to end puts
    // the default back for both.
    explicit SystemVersion(int major) { OperatingSystemVersion::setCurrent(OperatingSystemVersion {major, 0, 0}); }
    ~SystemVersion() { OperatingSystemVersion::setCurrent(std::nullopt); }
};

// Rows of 20 points under one owner's scope, in a scroll view 100 points high; two fingers a test moves.
struct TouchWorld {
    explicit TouchWorld(std::optional<double> selectable = 2, size_t count = 20, int system = 27)
        : version(system)
    {
        TNQXListView::registerClasses();
        list = std::make_shared<TNQXListView>(CGRectMake(0, 0, 200, 0));
        platform::check(list->vlSetInfo(touchInfo(selectable)).ok(), "the list takes its info");
        owner = std::make_shared<Row>();
        owner->adoptUID("owner");
        // The owner is the root of the scope and the rows become its sub-models, so the selection
        // the tests read is the owner's.
        scope = QXScope::registerScopeForRoot(*owner);
        for (size_t i = 0; i < count; ++i)
            add(PickRow::make("r" + std::to_string(i)));
        world.show(list);
        list->setItems(items);
        // The height can be set only after the items, because it comes from them: 20 rows of 20
        // points make 400, which leaves the clip of 100 points a scroll range from 0 to 300.
        list->setFrameSize(CGSizeMake(200, list->contentHeight()));
    }
    // This changes the owner and the kept items only. After construction a test has to hand the
    // items to the list again with setItems before the new row counts.
    std::shared_ptr<PickRow> add(std::shared_ptr<PickRow> row)
    {
        owner->addSubModel(row);
        items.push_back(row);
        return row;
    }
    // Gives null when the list has no pan recogniser, so a caller must check before using it.
    std::shared_ptr<PanGestureRecognizer> pan() const
    {
        for (const auto& each : list->gestureRecognizers())
            if (auto pan = std::dynamic_pointer_cast<PanGestureRecognizer>(each))
                return pan;
        return nullptr;
    }
    QXSelection& selection() { return *owner->selection(); }
    std::vector<std::string> selected() { return selection().selectedUIDs(); }

    // Two fingers side by side at list y `y`, in `phase` (the first delivery of a gesture: began).
    void fingers(CGFloat y, uint32_t phase, platform::appkit::View* onto = nullptr)
    {
        platform::appkit::View& target = onto ? *onto : *list;
        // The points are converted to window coordinates at the moment of the call. With the clip
        // scrolled to 200, a y of 212 lies 12 points below its top edge, and the fingers stay at
        // that window point when the list later scrolls beneath them.
        const CGPoint a = target.convertPointToView(CGPointMake(40, y), nullptr);
        const CGPoint b = target.convertPointToView(CGPointMake(60, y), nullptr);
        // The touch identities 1 and 2 are the same in each delivery, so began, moved and ended
        // belong to the same two fingers.
        GestureRecognizer::deliverTouches(target, TouchEvent {{Touch {1, a, true, phase}, Touch {2, b, true, phase}}});
    }
    // Down at `y` and moved a point on, so the pan begins there (the centre of a row of 20 points: 20 i + 10).
    void touchDown(CGFloat y, platform::appkit::View* onto = nullptr)
    {
        fingers(y - 1, platform::appkit::kTouchPhaseBegan, onto);
        fingers(y, platform::appkit::kTouchPhaseMoved, onto);
    }
    void slideTo(CGFloat y) { fingers(y, platform::appkit::kTouchPhaseMoved); }
    void lift(CGFloat y, platform::appkit::View* onto = nullptr) { fingers(y, platform::appkit::kTouchPhaseEnded, onto); }
    // The origin grows as the list scrolls down, so scrolling towards the top makes it smaller.
    CGFloat clipY() const { return world.scroll->contentView()->bounds().origin.y; }

    // Declared first because members are built in order and destroyed in reverse: the version is
    // in force before the list is made and until the other members are gone.
    SystemVersion version;
    ListWorld world {100};
    std::shared_ptr<TNQXListView> list;
    std::shared_ptr<Row> owner;
    std::shared_ptr<QXScope> scope;
    TNQXListView::Items items;
};

// Rows count from 0, so row 1 covers 20 to 40 and gives 30.
CGFloat centreOf(int row)
{
    return 20 * row + 10;
}

} // namespace

TEST(TNQXListViewTouch, TheRecogniserIsMadeOnceFromSystem27On)
{
    {
        TouchWorld older(2, 4, 26);
        EXPECT_TRUE(older.list->gestureRecognizers().empty()) << "no touch selection before 27";
        EXPECT_EQ(older.list->touchExtendDelegate(), nullptr);
    }
    TouchWorld w;
    auto pan = w.pan();
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->name(), "TNQXListView.extendSelectionGestureRecognizer");
    EXPECT_EQ(pan->buttonMask(), 0u);
    EXPECT_EQ(pan->allowedTouchTypes(), platform::appkit::kTouchTypeMaskDirect);
    EXPECT_EQ(pan->valueForKey("minimumNumberOfTouches"), 2);
    EXPECT_EQ(pan->delegate(), w.list->touchExtendDelegate().get());
    EXPECT_EQ(w.list->touchExtendDelegate()->gesture(), pan);

    auto other = platform::appkit::Window::create(CGRectMake(0, 0, 200, 200));
    // Adding the list to another window's view takes it out of the scroll view, and the next step
    // puts it back, so the list goes through two moves before the recognisers are counted.
    other->contentView()->addSubview(w.list);
    w.world.scroll->setDocumentView(w.list);
    EXPECT_EQ(w.list->gestureRecognizers().size(), 1u) << "moving between windows makes no second one";
}

TEST(TNQXListViewTouch, TheGestureBeginsOnlyWhereTheTruncatedSelectableLevelAllowsAndARowIsNear)
{
    struct Case {
        const char* name;
        std::optional<double> selectable;
        bool begins;
    };
    // The value 0.5 tells truncation from rounding: cut to 0 it refuses, while rounded to 1 it
    // would begin.
    const Case cases[] = {
        {"no qxSelectable", std::nullopt, false},
        {"qxSelectable 0", 0.0, false},
        {"qxSelectable 0.5", 0.5, false},
        {"qxSelectable 1", 1.0, true},
        {"qxSelectable 2.7", 2.7, true},
    };
    for (const auto& c : cases) {
        TouchWorld w(c.selectable, 4);
        EXPECT_EQ(w.list->touchExtendCanBegin(centreOf(1)), c.begins) << c.name;
        // Asking the list directly is not enough; a real touch shows that the recogniser heeds the
        // same answer.
        w.touchDown(centreOf(1));
        EXPECT_EQ(w.selected(), c.begins ? std::vector<std::string> {"r1"} : std::vector<std::string> {}) << c.name;
        w.lift(centreOf(1));
    }
    TouchWorld none(2, 0);
    EXPECT_FALSE(none.list->touchExtendCanBegin(10)) << "no row, no gesture";
}

TEST(TNQXListViewTouch, FingersBetweenOrBelowRowsPickTheNearestSelectableRow)
{
    TouchWorld w(2, 0);
    w.add(PickRow::make("a", 20));
    // This row has no height and lies at 20, where a ends. For fingers at 30 it is therefore as
    // far away as a and b, and a is still expected because it comes first.
    w.add(PickRow::make("flat", 0));
    w.add(PickRow::make("refuses", 20, false));
    w.add(PickRow::make("b", 20));
    w.add(PickRow::make("c", 20));
    // The list was built without rows, so it learns of these only here. Its frame keeps the old
    // height, which does not matter because the cases ask for the model by y and send no touches.
    w.list->setItems(w.items);
    // a 0-20, flat 20-20, refuses 20-40, b 40-60, c 60-80.
    struct Case {
        CGFloat y;
        const char* uid;
    };
    const Case cases[] = {
        {10, "a"},
        {30, "a"},     // on the row that refuses: a is 10 away, b as far, and the first wins
        {45, "b"},
        {59.5, "b"},   // the band to y + 1 meets b first
        {500, "c"},    // below the last row
        {-40, "a"},    // above the first
    };
    for (const auto& c : cases) {
        auto model = w.list->selectableModel(c.y);
        ASSERT_NE(model, nullptr) << c.y;
        EXPECT_EQ(model->uid(), c.uid) << c.y;
    }
}

TEST(TNQXListViewTouch, AMultipleSelectionTakesInTheRowsPassedOverAndASingleOneFollowsTheFingers)
{
    {
        TouchWorld w;
        w.touchDown(centreOf(1));
        EXPECT_EQ(w.selected(), (std::vector<std::string> {"r1"})) << "nothing selected: the first row alone";
        // One delivery jumps from y 30 to y 70 and never touches r2, which must be taken in all
        // the same.
        w.slideTo(centreOf(3));
        EXPECT_EQ(w.selected(), (std::vector<std::string> {"r1", "r2", "r3"}));
        EXPECT_EQ(w.selection().anchorUID(), "r3");
        w.lift(centreOf(3));
        // The last row reached is forgotten on lifting, so it cannot carry over into another
        // gesture.
        EXPECT_EQ(w.list->touchExtendLastUID(), std::nullopt);
    }
    {
        TouchWorld w;
        w.selection().setSelectedUIDs({"r2"});
        // Only rows passed over during the gesture join: r3 and r4 lie between the old selection
        // and the first touch and stay out. Row 5 is at y 110, below the clip's 100 points, but
        // this test does not advance the clock, so no scroll frame disturbs the result.
        w.touchDown(centreOf(5));
        EXPECT_EQ(w.selected(), (std::vector<std::string> {"r2", "r5"})) << "the first row joins as the anchor";
        EXPECT_EQ(w.selection().anchorUID(), "r5");
        for (int row : {6, 7, 8})
            w.slideTo(centreOf(row));
        w.slideTo(centreOf(6));
        EXPECT_EQ(w.selected(), (std::vector<std::string> {"r2", "r5", "r6", "r7", "r8"})) << "sliding back deselects nothing";
        EXPECT_EQ(w.selection().anchorUID(), "r6");
    }
    {
        // Level 1 keeps a single row: r1 is dropped on the way to r4, and r2 and r3 are not taken
        // in.
        TouchWorld w(1);
        w.touchDown(centreOf(1));
        w.slideTo(centreOf(4));
        EXPECT_EQ(w.selected(), (std::vector<std::string> {"r4"}));
    }
}

TEST(TNQXListViewTouch, TheInnerOfNestedListsWins)
{
    TouchWorld w(2, 10);
    TNQXListView::registerClasses();
    // The world above already holds the version at 27, so this list gets a touch delegate too;
    // under 26 there would be none to ask below.
    auto inner = std::make_shared<TNQXListView>(CGRectMake(0, 0, 200, 40));
    platform::check(inner->vlSetInfo(touchInfo(1)).ok(), "the inner list's info");
    auto innerOwner = std::make_shared<Row>();
    innerOwner->adoptUID("inner");
    auto innerScope = QXScope::registerScopeForRoot(*innerOwner);
    TNQXListView::Items innerItems;
    for (const char* uid : {"i0", "i1"}) {
        auto row = PickRow::make(uid);
        innerOwner->addSubModel(row);
        innerItems.push_back(row);
    }
    // The inner list covers the first 40 points of the outer one, so a touch at y 10 lies over i0
    // and over the outer r0 alike.
    w.list->addSubview(inner);
    inner->setItems(innerItems);

    auto innerPan = std::static_pointer_cast<GestureRecognizer>(inner->touchExtendDelegate()->gesture());
    auto outerPan = std::static_pointer_cast<GestureRecognizer>(w.pan());
    auto& outer = *w.list->touchExtendDelegate();
    // Only the outer recogniser may wait for the inner one. If each waited for the other to fail,
    // neither could begin.
    EXPECT_TRUE(outer.gestureRecognizerShouldRequireFailureOfGestureRecognizer(*outerPan, *innerPan));
    EXPECT_FALSE(inner->touchExtendDelegate()->gestureRecognizerShouldRequireFailureOfGestureRecognizer(*innerPan, *outerPan));
    PanGestureRecognizer stranger;
    EXPECT_FALSE(outer.gestureRecognizerShouldRequireFailureOfGestureRecognizer(*outerPan, stranger))
        << "only the touch selection of a nested list counts";

    w.touchDown(10, inner.get());
    EXPECT_EQ(innerOwner->selection()->selectedUIDs(), (std::vector<std::string> {"i0"}));
    EXPECT_TRUE(w.selected().empty()) << "the outer list waited and failed";
    w.lift(10, inner.get());
}

TEST(TNQXListViewTouch, RestingNearAnEdgeScrollsFasterTowardsItAndNotPastTheEnd)
{
    constexpr auto kFrame = listtesting::kDisplayFrame;
    const double frame = std::chrono::duration<double>(kFrame).count();
    struct Case {
        const char* name;
        CGFloat insideTop;   // where the fingers rest, below the clip's top edge
        // Points per second, multiplied below by the length of a frame in seconds.
        double speed;
    };
    const Case cases[] = {
        {"12 points inside the edge: half speed", 12, 400},
        {"beyond the edge: full speed", -30, 800},
        {"outside the band: no scroll", 40, 0},
    };
    for (const auto& c : cases) {
        TouchWorld w;
        // Well inside the range of 0 to 300, so the clip has room to move and the end of the list
        // does not cut the step short.
        w.world.scrollTo(200);
        w.touchDown(200 + centreOf(1));
        w.slideTo(200 + c.insideTop);
        // One frame passes before measuring, so that the difference below covers exactly one full
        // step between two frames.
        w.world.world.advance(kFrame);
        const CGFloat before = w.clipY();
        w.world.world.advance(kFrame);
        EXPECT_NEAR(before - w.clipY(), c.speed * frame, 0.01) << c.name;
        if (c.speed > 0) {
            // The fingers rest in the window while the list moves, so the row under them is found
            // from the new origin plus their distance from the clip's top.
            EXPECT_EQ(w.selection().anchorUID(), w.list->selectableModel(w.clipY() + c.insideTop)->uid())
                << "the selection follows the fingers as the list scrolls";
        }
        w.lift(200 + c.insideTop);
        EXPECT_FALSE(w.list->touchExtendScroll()) << "the scroll ends with the gesture";
    }
    {
        TouchWorld w;
        w.world.scrollTo(200);
        w.touchDown(200 + centreOf(1));
        w.slideTo(200 - 30);
        w.world.world.advance(kFrame);
        const CGFloat before = w.clipY();
        // Half a second at 800 points a second would be 400 points, more than the clip has left
        // above it. The limit of a tenth of a second makes it 80. Advancing by 0 ms afterwards
        // runs the overdue frame without adding time.
        listtesting::stallMainThread(500ms);
        w.world.world.advance(0ms);
        EXPECT_NEAR(before - w.clipY(), 80, 0.5) << "a stalled frame steps a tenth of a second at most";
        w.lift(200 - 30);
    }
    {
        TouchWorld w;
        w.touchDown(centreOf(2));
        w.slideTo(-30);
        // Read after the slide, so that changes made by the slide itself do not count against the
        // frame that follows.
        const uint64_t changes = w.selection().selectionChangeCount();
        w.world.world.advance(kFrame);
        EXPECT_EQ(w.clipY(), 0) << "the clip at its top cannot move";
        EXPECT_EQ(w.selection().selectionChangeCount(), changes) << "and the selection stays";
        EXPECT_TRUE(w.list->touchExtendScroll()) << "the link keeps running while the fingers rest";
        w.lift(-30);
    }
}

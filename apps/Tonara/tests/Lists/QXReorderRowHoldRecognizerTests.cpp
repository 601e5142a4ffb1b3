// QXReorderRowHoldRecognizerTests: a finger on a reorderable row of a list in a QX window: one recogniser per window
// from system 27 on; the hold at 0.33 s lifting the row and the long press's menu at 1.2 s; the slop before and
// after the hold; two fingers, controls, early releases and mouse presses left to others; a touch just after a
// scroll taken and dropped; a hold released in place clicking the row; a drag carried out by the row's reorder
// dragger to the owner's move, a real mouse meanwhile ignored; another dragger, a finished one or a cancelled touch
// cancelling.
#include "QXReorderRowHoldRecognizer.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Window.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/System/OperatingSystemVersion.h"

#include "QXButtonView.h"
#include "QXListScrollView.h"
#include "QXWindow.h"
#include "ReorderTesting.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::GestureRecognizer;
using platform::appkit::Touch;
using platform::appkit::TouchEvent;
using platform::system::OperatingSystemVersion;
using S = platform::appkit::GestureRecognizerState;
using Calls = std::vector<std::string>;

namespace {

// A reorderable row that writes down the presses it is sent, then handles them as any reorderable row.
class PressedRow : public QXListReorderRowView {
public:
    // Must be the name given to declareClass and QXRegisterInfoClass below, by which the list gets
    // its rows.
    std::string className() const override { return "HoldTestRow"; }
    void mouseDown(const Event& event) override
    {
        presses().push_back(event);
        // The base class still gets the press: it is what sets the dragger going or selects the
        // row, and the tests look at both.
        QXListReorderRowView::mouseDown(event);
    }
    // Recorded and not passed on, so no menu opens from here; the tests count the event instead.
    void rightMouseDown(const Event& event) override { rightPresses().push_back(event); }
    // Rows are made through the registered factory, out of the tests' hands, so the presses are
    // kept in one store for the class. SystemVersion empties it whenever a test builds a new
    // world.
    static std::vector<Event>& presses()
    {
        static std::vector<Event> made;
        return made;
    }
    static std::vector<Event>& rightPresses()
    {
        static std::vector<Event> made;
        return made;
    }
    static void declare()
    {
        // A static initialiser runs once in the process, however many worlds are built, so the
        // classes are registered a single time.
        static const bool declared = [] {
            QXRegisterReorderClasses();
            platform::runtime::ClassRegistry::declareClass("HoldTestRow", "QXListReorderRowView");
            QXRegisterInfoClass("HoldTestRow", [] { return std::make_shared<PressedRow>(); });
            return true;
        }();
        (void)declared;
    }
};

struct SystemVersion {
    explicit SystemVersion(int major)
    {
        // The version has to be set before the window is made, since a window built under 26 gets
        // no recogniser, and the row class has to be declared before a list asks for it.
        OperatingSystemVersion::setCurrent(OperatingSystemVersion {major, 0, 0});
        PressedRow::declare();
        PressedRow::presses().clear();
        PressedRow::rightPresses().clear();
    }
    ~SystemVersion() { OperatingSystemVersion::setCurrent(std::nullopt); }
};

std::vector<std::string> rowNames(size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(std::string(1, static_cast<char>('a' + i)));
    return names;
}

// A reorderable list of rows of 20 points (a, b, c, … from the top) in a list scroll view 200 points high of a QX
// window; one finger a test puts down, moves and lifts at the list's own points.
struct HoldWorld {
    explicit HoldWorld(int system = 27, size_t rows = 5, const char* dragger = "QXListReorderDragger")
        : version(system)
        , reorder(200, rowNames(rows), dragger, "HoldTestRow")
    {
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 200, 200));
        scroll = QXListScrollView::create(CGRectMake(0, 0, 200, 200));
        scroll->contentView()->setFlipped(true);
        window->contentView()->addSubview(scroll);
        scroll->setDocumentView(reorder.list);
        scroll->observeDocument();
        window->makeKeyAndOrderFront();
        // The list is made as high as its rows, 100 points for five or 400 for twenty; with twenty
        // there is something to scroll in the 200-point viewport.
        reorder.list->setFrameSize(CGSizeMake(200, reorder.list->contentHeight()));
        reorder.world.world.advance(100ms);
    }

    // Under system 26 nothing is found, so the result may be null; tests that use it unchecked
    // rely on the default of 27.
    std::shared_ptr<QXReorderRowHoldRecognizer> hold() const
    {
        for (const auto& each : window->contentView()->gestureRecognizers())
            if (auto hold = std::dynamic_pointer_cast<QXReorderRowHoldRecognizer>(each))
                return hold;
        return nullptr;
    }
    std::shared_ptr<platform::appkit::View> row(const std::string& key) const { return reorder.list->rowViewForKey(key); }
    CGPoint at(CGFloat x, CGFloat y) const { return reorder.list->convertPointToView(CGPointMake(x, y), nullptr); }
    void finger(CGFloat x, CGFloat y, uint32_t phase, uint32_t identity = 1)
    {
        // hitTest takes a point in the superview's coordinates, so the list point goes to the
        // window and back down to the superview. A finger that hits nothing falls back to the list
        // itself. The event goes to the view under the finger now, not to the one it began on.
        auto under = reorder.list->hitTest(reorder.list->superview()->convertPointFromView(at(x, y), nullptr));
        platform::appkit::View& target = under ? *under : *reorder.list;
        GestureRecognizer::deliverTouches(target, TouchEvent {{Touch {identity, at(x, y), true, phase}}});
    }
    void down(CGFloat y, CGFloat x = 50) { finger(x, y, platform::appkit::kTouchPhaseBegan); }
    void move(CGFloat y, CGFloat x = 50) { finger(x, y, platform::appkit::kTouchPhaseMoved); }
    void up(CGFloat y, CGFloat x = 50) { finger(x, y, platform::appkit::kTouchPhaseEnded); }
    // The clock on to `seconds` after `start`.
    void until(platform::dispatch::TimePoint start, double seconds)
    {
        const auto target = start + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
        // Times are counted from the start of the touch and not added up, so steps in between do
        // not shift the later ones; a moment already past leaves the clock alone.
        if (target > platform::dispatch::MonotonicClock::now())
            reorder.world.world.advance(target - platform::dispatch::MonotonicClock::now());
    }
    const std::shared_ptr<platform::appkit::View>& liftGhost() const { return QXReorderDragOverlay::shared().liftGhost(); }
    std::shared_ptr<QXListReorderDragger> registered() const { return reorder.dragger(); }

    // `version` stands first because members are built in this order and destroyed in reverse: the
    // system version and row class are there before the list and window, and the version is given
    // back after they are gone.
    SystemVersion version;
    reordertesting::ReorderWorld reorder;
    std::shared_ptr<QXWindow> window;
    std::shared_ptr<QXListScrollView> scroll;
};

platform::dispatch::TimePoint now()
{
    return platform::dispatch::MonotonicClock::now();
}

} // namespace

TEST(QXReorderRowHoldRecognizer, OneRecogniserServesAQXWindowFromSystem27On)
{
    {
        // Its own scope gives the version back before the next world sets 27, so the two never
        // overlap.
        HoldWorld older(26);
        EXPECT_EQ(older.hold(), nullptr) << "rows cannot be reordered by touch before 27";
    }
    HoldWorld w;
    auto hold = w.hold();
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(w.window->contentView()->gestureRecognizers().size(), 1u) << "one for all the rows";
    EXPECT_EQ(hold->name(), "QXListReorderRowView.holdGestureRecognizer");
    EXPECT_EQ(hold->allowedTouchTypes(), platform::appkit::kTouchTypeMaskDirect);
    EXPECT_FALSE(hold->delaysPrimaryMouseButtonEvents());
    EXPECT_FALSE(hold->delaysSecondaryMouseButtonEvents());
    EXPECT_EQ(hold->delegate(), hold.get());
    // The reorder world brings a window of its own that is no QXWindow, which shows that the
    // recogniser comes with the window and not with the list.
    EXPECT_TRUE(w.reorder.world.window->contentView()->gestureRecognizers().empty()) << "only QX windows get one";
}

TEST(QXReorderRowHoldRecognizer, AHoldLiftsTheRowAndALongerOneOpensItsMenu)
{
    HoldWorld w;
    auto menu = platform::appkit::Menu::create();
    menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:", ""));
    std::static_pointer_cast<QXListAccessibilityRowView>(w.row("b"))->setMenu(menu);
    auto hold = w.hold();
    const auto start = now();
    w.down(30);
    // Checks at 0.32 and 0.34 bracket the hold time of 0.33, and those at 1.19 and 1.21 the 1.2 of
    // the long press. Both are counted from the touch, so the hold does not restart the wait for
    // the menu.
    w.until(start, 0.32);
    EXPECT_EQ(hold->state(), S::Possible);
    EXPECT_EQ(w.liftGhost(), nullptr);
    w.until(start, 0.34);
    EXPECT_EQ(hold->state(), S::Began);
    EXPECT_EQ(hold->heldRow(), w.row("b"));
    EXPECT_NE(w.liftGhost(), nullptr) << "the row is lifted in place";
    w.move(34);   // within the slop: neither a drag nor the end of the long press
    w.until(start, 1.19);
    EXPECT_TRUE(PressedRow::rightPresses().empty());
    EXPECT_TRUE(PressedRow::presses().empty());
    w.until(start, 1.21);
    EXPECT_EQ(hold->state(), S::Possible) << "the long press ended the gesture";
    w.reorder.world.world.advance(1ms);
    ASSERT_EQ(PressedRow::rightPresses().size(), 1u) << "the menu opens on the next turn";
    // The menu is placed by the finger's last position, 34, not by the 30 where it came down.
    EXPECT_EQ(PressedRow::rightPresses().front().locationInWindow.y, w.at(50, 34).y);
    w.move(80);
    EXPECT_TRUE(PressedRow::presses().empty()) << "after the menu the touch no longer drags";
}

TEST(QXReorderRowHoldRecognizer, TheSlopBeforeAndAfterTheHold)
{
    struct Case {
        const char* name;
        double at;        // seconds after the touch began
        CGFloat moved;    // points down
        S state;          // right after the move
        bool drags;
    };
    // The limit is more than 5 points, before and after the hold: exactly 5 still counts as
    // resting. In the first two cases the state is Possible either way, so for the second the
    // stopped timer and the missing lift are checked as well.
    const Case cases[] = {
        {"5 points before the hold", 0.1, 5, S::Possible, false},
        {"over 5 points before the hold: left to scrolling", 0.1, 5.5, S::Possible, false},
        {"5 points after the hold", 0.4, 5, S::Began, false},
        {"over 5 points after the hold: a drag", 0.4, 6, S::Changed, true},
    };
    for (const auto& c : cases) {
        HoldWorld w;
        auto hold = w.hold();
        const auto start = now();
        w.down(30);
        w.until(start, c.at);
        w.move(30 + c.moved);
        EXPECT_EQ(hold->state(), c.state) << c.name;
        EXPECT_EQ(hold->dragger() != nullptr, c.drags) << c.name;
        if (c.drags) {
            EXPECT_TRUE(hold->dragger()->isReordering()) << c.name;
        }
        if (c.moved > 5 && c.at < 0.33) {
            EXPECT_FALSE(hold->timerPending()) << c.name;
            // Goes past 0.33 s to see that the hold does not come after all.
            w.until(start, 0.5);
            EXPECT_EQ(w.liftGhost(), nullptr) << c.name << ": a touch left to others is never lifted";
        }
        w.up(30 + c.moved);
    }
}

TEST(QXReorderRowHoldRecognizer, AHeldRowDraggedMovesThroughItsDraggerAndARealMouseIsIgnoredMeanwhile)
{
    HoldWorld w;
    auto hold = w.hold();
    const auto start = now();
    w.down(30);   // b
    w.until(start, 0.4);
    w.move(40);
    ASSERT_EQ(PressedRow::presses().size(), 1u);
    EXPECT_EQ(PressedRow::presses().front().type, EventType::LeftMouseDown);
    // The press is sent late, when the drag starts, but carries the 30 where the row was held; the
    // dragger's pointer, checked below, is already at the finger's 40.
    EXPECT_EQ(PressedRow::presses().front().locationInWindow.y, w.at(50, 30).y) << "pressed where the hold was";
    auto dragger = hold->dragger();
    ASSERT_NE(dragger, nullptr);
    EXPECT_EQ(dragger, w.registered());
    ASSERT_TRUE(dragger->touchPointerScreen());
    EXPECT_EQ(dragger->touchPointerScreen()->y, w.window->convertPointToScreen(w.at(50, 40)).y);
    EXPECT_FALSE(dragger->touchEvent()) << "set only while an event is dispatched";

    // A real mouse, far away, is not the touch's.
    platform::appkit::Application::shared().sendEvent(
        Event::mouseEvent(EventType::LeftMouseDragged, w.at(50, 5), 0, 0, w.window->windowNumber(), 1, 1));
    // Had the dragger taken the mouse's position, its pointer would now be at 5; it stays at the
    // finger's 40.
    EXPECT_EQ(dragger->touchPointerScreen()->y, w.window->convertPointToScreen(w.at(50, 40)).y);
    EXPECT_EQ(hold->state(), S::Changed);

    for (CGFloat y : {50.0, 60.0, 75.0})
        w.move(y);
    w.reorder.world.world.advance(100ms);
    w.up(75);
    w.reorder.world.world.advance(100ms);
    // Gap 4 counts before the move: below d in a b c d e. With b taken out that is right after d,
    // which gives a c d b e.
    EXPECT_EQ(w.reorder.owner->calls, (Calls {"move b from owner at 4 effects"}));
    EXPECT_EQ(w.reorder.order(), (Calls {"a", "c", "d", "b", "e"}));
    EXPECT_EQ(w.registered(), nullptr) << "the press ended";
    EXPECT_EQ(hold->state(), S::Possible);
}

TEST(QXReorderRowHoldRecognizer, AHoldReleasedInPlaceClicksTheRow)
{
    HoldWorld w;
    // Another row is selected first, so finding b selected at the end shows that the click
    // replaced the selection.
    w.reorder.select({"d"});
    const auto start = now();
    w.down(30);
    w.until(start, 0.5);
    EXPECT_NE(w.liftGhost(), nullptr);
    // Two points from where it came down is within the slop, so the release counts as a click and
    // no move is asked of the owner.
    w.up(32);
    EXPECT_EQ(PressedRow::presses().size(), 1u);
    EXPECT_EQ(w.reorder.selection().selectedUIDs(), (Calls {"b"})) << "a click selects the row";
    EXPECT_TRUE(w.reorder.owner->calls.empty());
    EXPECT_EQ(w.registered(), nullptr);
    w.reorder.world.world.advance(1s);
    EXPECT_EQ(w.liftGhost(), nullptr) << "the lift ghost went";
}

TEST(QXReorderRowHoldRecognizer, TwoFingersControlsEarlyReleasesAndMousePressesAreLeftToOthers)
{
    struct Case {
        const char* name;
        std::function<void(HoldWorld&)> touch;
    };
    // The touch is given up before 0.33 s in each case, by a different cause. The button case
    // comes down at x 10, on the 40-point button and not on the bare row; the early release comes
    // after 200 ms.
    const Case cases[] = {
        {"two fingers", [](HoldWorld& w) {
             auto row = w.row("b");
             GestureRecognizer::deliverTouches(*row, TouchEvent {{Touch {1, w.at(50, 30), true, platform::appkit::kTouchPhaseBegan},
                                                         Touch {2, w.at(90, 30), true, platform::appkit::kTouchPhaseBegan}}});
         }},
        {"a button inside the row", [](HoldWorld& w) {
             auto button = std::make_shared<QXButtonView>(CGRectMake(0, 0, 40, 20));
             w.row("b")->addSubview(button);
             w.down(30, 10);
         }},
        {"released before the hold", [](HoldWorld& w) {
             w.down(30);
             w.reorder.world.world.advance(200ms);
             w.up(30);
         }},
        {"a mouse press before the hold", [](HoldWorld& w) {
             w.down(30);
             GestureRecognizer::deliverMouseDown(*w.row("b"), Event::mouseEvent(EventType::LeftMouseDown, w.at(50, 30), 0, 0, 0, 1, 1));
         }},
    };
    for (const auto& c : cases) {
        HoldWorld w;
        auto hold = w.hold();
        c.touch(w);
        EXPECT_EQ(hold->state(), S::Possible) << c.name;
        EXPECT_FALSE(hold->timerPending()) << c.name;
        EXPECT_FALSE(hold->trackedTouch()) << c.name;
        // A second is well past the hold time, so a timer left running would have lifted the row
        // by now.
        w.reorder.world.world.advance(1s);
        EXPECT_EQ(w.liftGhost(), nullptr) << c.name;
        EXPECT_TRUE(PressedRow::presses().empty()) << c.name;
    }
}

TEST(QXReorderRowHoldRecognizer, ATouchJustAfterAScrollIsTakenAndDropped)
{
    for (const bool held : {false, true}) {
        HoldWorld w(27, 20);
        auto hold = w.hold();
        std::vector<S> panStates;
        auto pan = std::make_shared<platform::appkit::PanGestureRecognizer>(
            [&panStates](GestureRecognizer& r) { panStates.push_back(r.state()); });
        w.scroll->addGestureRecognizer(pan);
        // Lets any scrolling done by the set-up grow old, so that the scroll below is the one that
        // counts.
        w.reorder.world.world.advance(1s);
        w.scroll->contentView()->scrollToPoint(CGPointMake(0, 20));
        w.scroll->reflectScrolledClipView();
        // 0.1 s after a scroll the touch is caught; the world after this loop waits 0.16 s and its
        // touch is not.
        w.reorder.world.world.advance(100ms);
        const auto start = now();
        w.down(50);
        EXPECT_TRUE(hold->caughtScroll());
        if (held) {
            w.until(start, 0.4);
            // The recogniser still begins, with no row: it keeps the touch to itself until the
            // finger lifts, so neither a drag, a click nor the pan comes of it.
            EXPECT_EQ(hold->state(), S::Began);
            EXPECT_EQ(hold->heldRow(), nullptr);
            w.move(90);
        }
        w.up(held ? 90 : 50);
        EXPECT_EQ(w.liftGhost(), nullptr) << (held ? "held" : "released at once");
        EXPECT_TRUE(PressedRow::presses().empty()) << (held ? "held" : "released at once");
        EXPECT_TRUE(panStates.empty()) << "no other recogniser takes the touch";
    }
    HoldWorld later(27, 20);
    later.reorder.world.world.advance(1s);
    later.scroll->contentView()->scrollToPoint(CGPointMake(0, 20));
    later.scroll->reflectScrolledClipView();
    later.reorder.world.world.advance(160ms);
    later.down(50);
    EXPECT_FALSE(later.hold()->caughtScroll()) << "0.16 s after the scroll the touch is the row's";
}

TEST(QXReorderRowHoldRecognizer, AnotherDraggerAFinishedOneOrACancelledTouchCancels)
{
    {
        HoldWorld w(27, 5, "TNQXListDragger");
        auto hold = w.hold();
        const auto start = now();
        w.down(30);
        w.until(start, 0.4);
        // The row gets its press before the recogniser gives up, so one press is recorded even
        // here; the row's dragger is of another class, and the gesture is cancelled instead of
        // driving it.
        w.move(50);
        EXPECT_EQ(hold->state(), S::Possible) << "cancelled";
        EXPECT_EQ(PressedRow::presses().size(), 1u);
        EXPECT_EQ(QXEventHook::registeredHook(), nullptr) << "the other dragger's press was cancelled, not left half begun";
    }
    {
        HoldWorld w;
        auto hold = w.hold();
        const auto start = now();
        w.down(30);
        w.until(start, 0.4);
        w.move(50);
        ASSERT_NE(hold->dragger(), nullptr);
        // Escape ends the dragger while the finger is still down; the recogniser acts on that when
        // the next touch event arrives.
        w.reorder.key(platform::appkit::kVK_Escape, "\x1b");
        EXPECT_TRUE(hold->dragger()->finished()) << "Escape cancelled the drag";
        w.move(60);
        EXPECT_EQ(hold->state(), S::Possible) << "a finished dragger cancels the gesture at the next move";
        EXPECT_TRUE(w.reorder.owner->calls.empty());
    }
    {
        HoldWorld w;
        auto hold = w.hold();
        const auto start = now();
        w.down(30);
        w.until(start, 0.4);
        w.move(50);
        // Unlike the Escape case, the cancelled phase reaches the recogniser itself, so it resets
        // and the dragger is gone without a further move.
        GestureRecognizer::deliverTouches(*w.row("b"), TouchEvent {{Touch {1, w.at(50, 50), true, platform::appkit::kTouchPhaseCancelled}}});
        EXPECT_EQ(hold->state(), S::Possible);
        EXPECT_EQ(w.registered(), nullptr) << "the drag of a cancelled touch is cancelled";
        // Gives a move that was still pending time to reach the owner before its list of calls is
        // checked.
        w.reorder.world.world.advance(200ms);
        EXPECT_TRUE(w.reorder.owner->calls.empty());
    }
}

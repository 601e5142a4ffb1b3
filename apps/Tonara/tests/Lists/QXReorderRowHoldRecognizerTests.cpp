// QXReorderRowHoldRecognizerTests: a finger on a reorderable row: one recogniser per QX window from system 27 on;
// the hold at 0.33 s and the long press's menu at 1.2 s; the slop before and after the hold; two fingers and
// controls failing at once; a touch just after a scroll taken and dropped; a hold released in place clicking the
// row; a drag fed to the dragger the synthesized press registered; no dragger, or a finished one, cancelling; mouse
// presses failing only a touch not yet held.
#include "QXReorderRowHoldRecognizer.h"

#include <chrono>
#include <string>
#include <vector>

#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/AppKit/Window.h"
#include "platform/System/OperatingSystemVersion.h"

#include "ListTesting.h"
#include "QXListScrollView.h"
#include "QXWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::GestureRecognizer;
using platform::appkit::GestureRecognizerState;
using platform::appkit::Touch;
using platform::appkit::TouchEvent;
using platform::appkit::View;
using platform::system::OperatingSystemVersion;
using S = GestureRecognizerState;

namespace {

struct Dispatched {
    EventType type;
    CGPoint location;
    float pressure;
    bool markedAsTouch;
    std::optional<CGPoint> pointer;
};

class FakeDragger : public QXReorderHoldDragger {
public:
    bool finished() const override { return isFinished; }
    void cancelHook() override { ++cancels; }
    void dispatchEvent(const Event& event) override
    {
        // A release commits the drop, as the reorder dragger does.
        if (event.type == EventType::LeftMouseUp)
            isFinished = true;
        dispatched.push_back({event.type, event.locationInWindow, event.pressure,
            touchEvent && touchEvent->timestamp == event.timestamp && touchEvent->type == event.type, pointer});
    }
    std::optional<CGPoint> grabScreen() const override { return grab; }
    void setTouchPointerScreen(std::optional<CGPoint> point) override { pointer = point; }
    void setTouchEvent(std::optional<Event> event) override { touchEvent = std::move(event); }

    bool isFinished = false;
    int cancels = 0;
    std::optional<CGPoint> grab = CGPointMake(1, 2);
    std::optional<CGPoint> pointer;
    std::optional<Event> touchEvent;
    std::vector<Dispatched> dispatched;
};

// A reorderable row: a press registers its dragger (unless told not to); a control sits at its right end.
class HoldRow : public QXListAccessibilityRowView {
public:
    std::shared_ptr<View> hitTest(CGPoint point) override
    {
        auto hit = View::hitTest(point);
        return hit && hit != control ? shared_from_this() : hit;
    }
    void mouseDown(const Event& event) override
    {
        presses.push_back(event);
        if (registers)
            registered = dragger;
    }
    void rightMouseDown(const Event& event) override { rightPresses.push_back(event); }

    std::shared_ptr<View> control;
    std::shared_ptr<FakeDragger> dragger = std::make_shared<FakeDragger>();
    std::shared_ptr<FakeDragger> registered;
    bool registers = true;
    std::vector<Event> presses;
    std::vector<Event> rightPresses;
};

struct SystemVersion {
    explicit SystemVersion(int major) { OperatingSystemVersion::setCurrent(OperatingSystemVersion {major, 0, 0}); }
    ~SystemVersion() { OperatingSystemVersion::setCurrent(std::nullopt); }
};

// A QX window with a list scroll view holding one reorderable row 40 points high, the services answering for it.
struct HoldWorld {
    explicit HoldWorld(int system = 27)
        : version(system)
    {
        auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 1440, 900], "displayID": 1}]})");
        platform::check(scene.ok(), "the test scene");
        platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
        window = platform::appkit::Window::create<QXWindow>(CGRectMake(100, 100, 300, 200));
        scroll = QXListScrollView::create(CGRectMake(0, 0, 300, 200));
        window->contentView()->addSubview(scroll);
        document = View::create(CGRectMake(0, 0, 300, 400));
        scroll->setDocumentView(document);
        row = std::make_shared<HoldRow>();
        row->setFrame(CGRectMake(0, 100, 300, 40));
        row->control = View::create(CGRectMake(260, 0, 40, 40));
        row->addSubview(row->control);
        document->addSubview(row);
        window->makeKeyAndOrderFront();

        auto& services = QXReorderHoldServices::shared();
        services.isReorderRow = [](const View& view) { return dynamic_cast<const HoldRow*>(&view) != nullptr; };
        services.registeredDragger = [this] { return std::static_pointer_cast<QXReorderHoldDragger>(row->registered); };
        services.cancelRegisteredHook = [this] { ++hookCancels; };
        services.liftRow = [this](View& lifted, platform::appkit::Window&) {
            lifts.push_back(&lifted);
            return true;
        };
        services.dropLiftGhost = [this] { ++ghostDrops; };
        QXReorderRowHoldRecognizer::installOn(*row);
    }
    ~HoldWorld()
    {
        world.advance(2s);
        QXReorderHoldServices::shared().reset();
        platform::appkit::Screen::setScene(nullptr);
    }

    std::shared_ptr<QXReorderRowHoldRecognizer> hold() const
    {
        for (const auto& each : window->contentView()->gestureRecognizers())
            if (auto hold = std::dynamic_pointer_cast<QXReorderRowHoldRecognizer>(each))
                return hold;
        return nullptr;
    }
    // A point of the row (its own coordinates) in the window.
    CGPoint at(CGFloat x, CGFloat y) const { return row->convertPointToView(CGPointMake(x, y), nullptr); }
    void finger(CGPoint location, uint32_t phase, uint32_t identity = 1)
    {
        GestureRecognizer::deliverTouches(*row, TouchEvent {{Touch {identity, location, true, phase}}});
    }
    void down(CGPoint location) { finger(location, platform::appkit::kTouchPhaseBegan); }
    void move(CGPoint location) { finger(location, platform::appkit::kTouchPhaseMoved); }
    void up(CGPoint location) { finger(location, platform::appkit::kTouchPhaseEnded); }
    // The virtual clock on to `seconds` after the touch began at `start`.
    void until(platform::dispatch::TimePoint start, double seconds)
    {
        const auto target = start + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
        if (target > platform::dispatch::MonotonicClock::now())
            world.advance(target - platform::dispatch::MonotonicClock::now());
    }

    SystemVersion version;
    platform::testing::World world;
    std::shared_ptr<QXWindow> window;
    std::shared_ptr<QXListScrollView> scroll;
    std::shared_ptr<View> document;
    std::shared_ptr<HoldRow> row;
    std::vector<View*> lifts;
    int ghostDrops = 0;
    int hookCancels = 0;
};

platform::dispatch::TimePoint now()
{
    return platform::dispatch::MonotonicClock::now();
}

} // namespace

TEST(QXReorderRowHoldRecognizer, OneRecogniserServesAQXWindowFromSystem27On)
{
    {
        HoldWorld older(26);
        EXPECT_EQ(older.hold(), nullptr) << "rows cannot be reordered by touch before 27";
    }
    HoldWorld w;
    auto hold = w.hold();
    ASSERT_NE(hold, nullptr);
    QXReorderRowHoldRecognizer::installOn(*w.row);
    EXPECT_EQ(w.window->contentView()->gestureRecognizers().size(), 1u);
    EXPECT_EQ(hold->name(), "QXListReorderRowView.holdGestureRecognizer");
    EXPECT_EQ(hold->allowedTouchTypes(), platform::appkit::kTouchTypeMaskDirect);
    EXPECT_FALSE(hold->delaysPrimaryMouseButtonEvents());
    EXPECT_FALSE(hold->delaysSecondaryMouseButtonEvents());
    EXPECT_EQ(hold->delegate(), hold.get());

    auto plain = platform::appkit::Window::create(CGRectMake(0, 0, 100, 100));
    auto row = std::make_shared<HoldRow>();
    plain->contentView()->addSubview(row);
    QXReorderRowHoldRecognizer::installOn(*row);
    EXPECT_TRUE(plain->contentView()->gestureRecognizers().empty()) << "only QX windows";
}

TEST(QXReorderRowHoldRecognizer, AHoldLiftsTheRowAndALongerOneOpensItsMenu)
{
    HoldWorld w;
    auto menu = platform::appkit::Menu::create();
    menu->addItem(platform::appkit::MenuItemObject::create("Remove", "remove:", ""));
    w.row->setMenu(menu);
    auto hold = w.hold();
    const auto start = now();
    w.down(w.at(100, 20));
    w.until(start, 0.32);
    EXPECT_EQ(hold->state(), S::Possible);
    EXPECT_TRUE(w.lifts.empty());
    w.until(start, 0.34);
    EXPECT_EQ(hold->state(), S::Began);
    EXPECT_EQ(w.lifts, (std::vector<View*> {w.row.get()}));
    EXPECT_EQ(hold->heldRow(), w.row);
    w.move(w.at(104, 20));   // within the slop: neither a drag nor the end of the long press
    w.until(start, 1.19);
    EXPECT_TRUE(w.row->rightPresses.empty());
    EXPECT_TRUE(w.row->presses.empty());
    w.until(start, 1.21);
    EXPECT_EQ(hold->state(), S::Possible) << "the long press ended the gesture";
    EXPECT_EQ(w.ghostDrops, 1);
    w.world.advance(0ms);
    ASSERT_EQ(w.row->rightPresses.size(), 1u) << "the menu opens on the next turn";
    EXPECT_EQ(w.row->rightPresses.front().locationInWindow.x, w.at(104, 20).x);
    w.move(w.at(150, 20));
    EXPECT_TRUE(w.row->presses.empty()) << "after the menu the touch no longer drags";
}

TEST(QXReorderRowHoldRecognizer, TheSlopBeforeAndAfterTheHold)
{
    struct Case {
        const char* name;
        double at;        // seconds after the touch began
        CGFloat moved;    // points to the right
        S state;          // right after the move
        bool drags;
    };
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
        w.down(w.at(100, 20));
        w.until(start, c.at);
        w.move(w.at(100 + c.moved, 20));
        EXPECT_EQ(hold->state(), c.state) << c.name;
        EXPECT_EQ(!w.row->presses.empty(), c.drags) << c.name;
        if (c.moved > 5 && c.at < 0.33) {
            EXPECT_FALSE(hold->timerPending()) << c.name;
            w.until(start, 0.5);
            EXPECT_TRUE(w.lifts.empty()) << c.name << ": a failed touch is never lifted";
        }
        w.up(w.at(100 + c.moved, 20));
    }
}

TEST(QXReorderRowHoldRecognizer, ADragFeedsTheDraggerThePressRegistered)
{
    HoldWorld w;
    auto hold = w.hold();
    const auto start = now();
    w.down(w.at(100, 20));
    w.until(start, 0.4);
    w.move(w.at(100, 30));
    ASSERT_EQ(w.row->presses.size(), 1u);
    EXPECT_EQ(w.row->presses.front().type, EventType::LeftMouseDown);
    EXPECT_EQ(w.row->presses.front().locationInWindow.y, w.at(100, 20).y) << "pressed where the hold was";
    EXPECT_EQ(w.row->presses.front().clickCount, 1);
    EXPECT_EQ(hold->dragger(), w.row->dragger);
    w.move(w.at(100, 35));
    w.up(w.at(100, 36));
    const auto& fed = w.row->dragger->dispatched;
    ASSERT_EQ(fed.size(), 3u);
    EXPECT_EQ(fed[0].type, EventType::LeftMouseDragged);
    EXPECT_EQ(fed[1].location.y, w.at(100, 35).y);
    EXPECT_EQ(fed[2].type, EventType::LeftMouseUp);
    EXPECT_EQ(fed[2].pressure, 0);
    for (const auto& each : fed) {
        EXPECT_TRUE(each.markedAsTouch) << "the dragger knows the event being dispatched";
        ASSERT_TRUE(each.pointer);
        EXPECT_EQ(each.pointer->y, w.window->convertPointToScreen(each.location).y);
    }
    EXPECT_FALSE(w.row->dragger->touchEvent) << "and forgets it after";
    EXPECT_EQ(hold->state(), S::Possible);
    EXPECT_EQ(w.row->dragger->cancels, 0);
    EXPECT_EQ(w.ghostDrops, 1);
}

TEST(QXReorderRowHoldRecognizer, AHoldReleasedInPlaceClicksTheRow)
{
    HoldWorld w;
    const auto start = now();
    w.down(w.at(100, 20));
    w.until(start, 0.5);
    w.up(w.at(102, 20));
    ASSERT_EQ(w.row->presses.size(), 1u);
    ASSERT_EQ(w.row->dragger->dispatched.size(), 1u);
    EXPECT_EQ(w.row->dragger->dispatched[0].type, EventType::LeftMouseUp);
    EXPECT_EQ(w.lifts.size(), 1u);
    EXPECT_EQ(w.ghostDrops, 1) << "the lift ghost goes";
    EXPECT_EQ(w.window->firstResponder(), w.row) << "the row took the focus as a click gives it";
}

TEST(QXReorderRowHoldRecognizer, TwoFingersControlsAndEarlyReleasesAreLeftToOthers)
{
    struct Case {
        const char* name;
        std::function<void(HoldWorld&)> touch;
    };
    const Case cases[] = {
        {"two fingers", [](HoldWorld& w) {
             GestureRecognizer::deliverTouches(*w.row, TouchEvent {{Touch {1, w.at(100, 20), true, platform::appkit::kTouchPhaseBegan},
                                                            Touch {2, w.at(140, 20), true, platform::appkit::kTouchPhaseBegan}}});
         }},
        {"a control inside the row", [](HoldWorld& w) { w.down(w.at(280, 20)); }},
        {"released before the hold", [](HoldWorld& w) {
             w.down(w.at(100, 20));
             w.world.advance(200ms);
             w.up(w.at(100, 20));
         }},
        {"a mouse press before the hold", [](HoldWorld& w) {
             w.down(w.at(100, 20));
             GestureRecognizer::deliverMouseDown(*w.row, Event::mouseEvent(EventType::LeftMouseDown, w.at(100, 20), 0, 0, 0, 1, 1));
         }},
    };
    for (const auto& c : cases) {
        HoldWorld w;
        auto hold = w.hold();
        c.touch(w);
        EXPECT_EQ(hold->state(), S::Possible) << c.name;
        EXPECT_FALSE(hold->timerPending()) << c.name;
        EXPECT_FALSE(hold->trackedTouch()) << c.name;
        w.world.advance(1s);
        EXPECT_TRUE(w.lifts.empty()) << c.name;
        EXPECT_TRUE(w.row->presses.empty()) << c.name;
    }
}

TEST(QXReorderRowHoldRecognizer, ATouchJustAfterAScrollIsTakenAndDropped)
{
    for (const bool held : {false, true}) {
        HoldWorld w;
        auto hold = w.hold();
        std::vector<S> panStates;
        auto pan = std::make_shared<platform::appkit::PanGestureRecognizer>(
            [&panStates](GestureRecognizer& r) { panStates.push_back(r.state()); });
        w.scroll->addGestureRecognizer(pan);
        w.world.advance(1s);
        w.scroll->contentView()->scrollToPoint(CGPointMake(0, 30));
        w.scroll->reflectScrolledClipView();
        w.world.advance(100ms);
        const auto start = now();
        w.down(w.at(100, 20));
        EXPECT_TRUE(hold->caughtScroll());
        if (held) {
            w.until(start, 0.4);
            EXPECT_EQ(hold->state(), S::Began);
            EXPECT_EQ(hold->heldRow(), nullptr);
            w.move(w.at(100, 60));
        }
        w.up(w.at(100, held ? 60 : 20));
        EXPECT_TRUE(w.lifts.empty()) << (held ? "held" : "released at once");
        EXPECT_TRUE(w.row->presses.empty()) << (held ? "held" : "released at once");
        EXPECT_TRUE(panStates.empty()) << "no other recogniser takes the touch";
    }
    HoldWorld later;
    later.world.advance(1s);
    later.scroll->contentView()->scrollToPoint(CGPointMake(0, 30));
    later.scroll->reflectScrolledClipView();
    later.world.advance(160ms);
    later.down(later.at(100, 20));
    EXPECT_FALSE(later.hold()->caughtScroll()) << "0.16 s after the scroll the touch is the row's";
}

TEST(QXReorderRowHoldRecognizer, NoDraggerOrAFinishedOneCancels)
{
    {
        HoldWorld w;
        w.row->registers = false;
        auto hold = w.hold();
        const auto start = now();
        w.down(w.at(100, 20));
        w.until(start, 0.4);
        w.move(w.at(100, 40));
        EXPECT_EQ(hold->state(), S::Possible) << "cancelled";
        EXPECT_EQ(w.hookCancels, 1) << "whatever else the press registered is cancelled";
    }
    {
        HoldWorld w;
        auto hold = w.hold();
        const auto start = now();
        w.down(w.at(100, 20));
        w.until(start, 0.4);
        w.move(w.at(100, 40));
        GestureRecognizer::deliverMouseDown(*w.row, Event::mouseEvent(EventType::LeftMouseDown, w.at(10, 10), 0, 0, 0, 1, 1));
        EXPECT_EQ(hold->state(), S::Changed) << "a real mouse press does not disturb a touch drag";
        w.row->dragger->isFinished = true;
        w.move(w.at(100, 50));
        EXPECT_EQ(hold->state(), S::Possible);
        EXPECT_EQ(w.row->dragger->dispatched.size(), 1u);
        EXPECT_EQ(w.row->dragger->cancels, 0) << "a finished dragger is not cancelled again";
    }
    {
        HoldWorld w;
        auto hold = w.hold();
        const auto start = now();
        w.down(w.at(100, 20));
        w.until(start, 0.4);
        w.move(w.at(100, 40));
        GestureRecognizer::deliverTouches(*w.row, TouchEvent {{Touch {1, w.at(100, 40), true, platform::appkit::kTouchPhaseCancelled}}});
        EXPECT_EQ(hold->state(), S::Possible);
        EXPECT_EQ(w.row->dragger->cancels, 1) << "a drag whose touch was cancelled cancels its press";
    }
}

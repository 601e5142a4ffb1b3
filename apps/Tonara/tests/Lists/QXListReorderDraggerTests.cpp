// QXListReorderDraggerTests: a reorderable row pressed and dragged: the click below the threshold and the drag
// handle's click, which rows move, Shift, the cancel keys, a release the hook never saw, the step rates and the
// scroll bands, the wheel during a drag, the scrolling observed; the ordinary rows' collapse and double clicks; the
// rows' hit testing.
#include "QXListReorderDragger.h"

#include <chrono>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/ObjectRuntime/ClassRegistry.h"

#include "QXButtonView.h"
#include "QXElement.h"
#include "QXLabelView.h"
#include "QXScrollView.h"
#include "ReorderTesting.h"

#include <gtest/gtest.h>

using namespace reordertesting;
using namespace std::chrono_literals;
using platform::appkit::kEventModifierFlagCommand;
using platform::appkit::kEventModifierFlagShift;

namespace {

using Calls = std::vector<std::string>;

// The button covers the row's left 40 points until the caller moves it. The counter is captured by
// reference, so it has to live as long as clicks can arrive.
std::shared_ptr<QXButtonView> addButton(platform::appkit::View& row, Dictionary info, int& clicks)
{
    auto button = std::make_shared<QXButtonView>(CGRectMake(0, 0, 40, 20));
    // An EXPECT, because an ASSERT returns without a value and so cannot be used in a function
    // that returns one.
    EXPECT_TRUE(button->vlSetInfo(QXInfo::infoWithDictionary(Value(std::move(info)))).ok());
    button->setClickHandler([&clicks](QXButtonView&) { ++clicks; });
    row.addSubview(button);
    return button;
}

// A row whose "opened" a double click sets.
class Openable : public listtesting::Row {
public:
    Openable()
    {
        setRegisteringClass("ReorderTestOpenable");
        // The getter answers false whatever was written, and the setter just counts. Two double
        // clicks therefore show as two writes, where a stored flag would look the same after one.
        registerKey(
            "opened", [] { return platform::observation::AnyValue(false); },
            [this](const platform::observation::AnyValue&) {
                ++opens;
                return true;
            });
    }
    int opens = 0;
};

// The scroll position in points: a scroll view scrolls by moving the origin of its clip view's
// bounds.
CGFloat clipY(const ReorderWorld& world)
{
    return world.world.scroll->contentView()->bounds().origin.y;
}

} // namespace

TEST(ReorderDragger, APressMovingNoMoreThanTheThresholdIsAClickAndADragHandleStillClicks)
{
    ReorderWorld world;
    // Rows are 20 points high, so 30 is the middle of b (20 to 40). The second argument is y; x
    // follows it and is 50 when left out.
    world.mouse(EventType::LeftMouseDown, 30);
    ASSERT_TRUE(world.dragger());
    world.mouse(EventType::LeftMouseDragged, 32.5);
    EXPECT_FALSE(world.dragger()->isReordering()) << "2.5 points is still a click";
    world.mouse(EventType::LeftMouseUp, 32.5);
    EXPECT_EQ(world.selection().selectedUIDs(), Calls{"b"}) << "an ordinary row click";
    EXPECT_TRUE(world.owner->calls.empty());

    int clicks = 0;
    // In list coordinates the handle covers x 0 to 40 and y 40 to 60, the left end of row c.
    auto handle = addButton(*world.list->rowViewForKey("c"), Dictionary{{"tnReorderDragSurface", true}}, clicks);
    world.mouse(EventType::LeftMouseDown, 50, 10);
    EXPECT_TRUE(handle->vlHelper().pressed());
    world.mouse(EventType::LeftMouseDragged, 51, 10);
    world.mouse(EventType::LeftMouseUp, 51, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(handle->vlHelper().pressed());
    EXPECT_EQ(world.selection().selectedUIDs(), Calls{"b"}) << "the clicked handle leaves the row's click out";

    // Pressed, then slid off the handle: released outside it, it does not click, and the row takes the click.
    world.mouse(EventType::LeftMouseDown, 50, 10);
    // Here y stays at 50 and x goes to 41, one point beyond the handle's right edge. The handle
    // lets go of its pressed look at once, before any release.
    world.mouse(EventType::LeftMouseDragged, 50, 41);
    EXPECT_FALSE(handle->vlHelper().pressed());
    world.mouse(EventType::LeftMouseDragged, 50, 42);
    EXPECT_TRUE(world.dragger()->isReordering()) << "past the threshold the drag begins";
    // Cancels the drag before the release, so that letting go moves no row.
    world.key(platform::appkit::kVK_Escape, "\x1b");
    world.mouse(EventType::LeftMouseUp, 50, 42);
    EXPECT_EQ(clicks, 1);

    handle->setEnabled(false);
    world.mouse(EventType::LeftMouseDown, 50, 10);
    world.mouse(EventType::LeftMouseUp, 50, 10);
    EXPECT_EQ(clicks, 1) << "a disabled handle does not click";
    // The selection goes from b to c: with the handle disabled, the press counts as one on the row
    // itself.
    EXPECT_EQ(world.selection().selectedUIDs(), Calls{"c"});
}

TEST(ReorderDragger, TheMovingRowsFollowTheSelectionAndThePressedRow)
{
    struct Case {
        const char* name;
        Calls selected;
        const char* pressed;
        Calls moving;
    };
    // The last two cases differ in whether the pressed row is selected. If so it leads, and the
    // others follow; if not, it stays behind. In the last case d was selected before b, yet b
    // comes first, so list order counts and not the order of selecting.
    const Case cases[] = {
        {"nothing selected: the pressed row", {}, "c", {"c"}},
        {"the pressed row among the selected: first", {"b", "d", "c"}, "d", {"d", "b", "c"}},
        {"the pressed row not selected: the selected ones alone", {"d", "b"}, "c", {"b", "d"}},
    };
    ReorderWorld world;
    // Null for an unknown name; the names in the table all belong to the default rows a to e.
    auto byName = [&](const std::string& uid) {
        for (const auto& item : world.items) {
            if (item->uid() == uid)
                return item;
        }
        return std::shared_ptr<QXModelBase>();
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        TNQXListView::Items selected;
        for (const auto& uid : each.selected)
            selected.push_back(byName(uid));
        Calls moving;
        // Called directly on the items, without a press or a drag, so this part tests the choice
        // of rows alone.
        for (const auto& model : QXListReorderDragger::movingObjects(world.items, selected, byName(each.pressed)))
            moving.push_back(model->uid());
        EXPECT_EQ(moving, each.moving);
    }

    // Dragged from c while b and d are selected, to the top: b and d move there, c stays.
    world.select({"d", "b"});
    world.mouse(EventType::LeftMouseDown, 50);
    // Ten points are well past the threshold, so this event starts the reordering.
    world.mouse(EventType::LeftMouseDragged, 40);
    ASSERT_TRUE(world.dragger()->isReordering());
    // At 3 the pointer is in the upper half of a, whose midpoint is 10, so the gap is 0.
    world.mouse(EventType::LeftMouseDragged, 3);
    world.mouse(EventType::LeftMouseUp, 3);
    EXPECT_EQ(world.owner->calls, Calls{"move b,d from owner at 0 effects"});
    EXPECT_EQ(world.order(), (Calls{"b", "d", "a", "c", "e"}));
    // The hook, the drop session and the overlay are shared by the whole process. A finished drag
    // must release all three, or the next press would meet the old drag.
    EXPECT_FALSE(QXEventHook::registeredHook());
    EXPECT_FALSE(QXListDropSession::shared().hasLocalSourceList());
    EXPECT_FALSE(QXReorderDragOverlay::shared().isActive());
}

TEST(ReorderDragger, ShiftAtTheStartNeverReordersAndTheCancelKeysChangeNothing)
{
    ReorderWorld world;
    world.mouse(EventType::LeftMouseDown, 30, 50, kEventModifierFlagShift);
    // Sixty points are far beyond the threshold, so Shift alone holds the reordering back.
    world.mouse(EventType::LeftMouseDragged, 90, 50, kEventModifierFlagShift);
    EXPECT_FALSE(world.dragger()->isReordering());
    EXPECT_TRUE(world.dragger()->dragging()) << "the drag is the base dragger's";
    world.mouse(EventType::LeftMouseUp, 90, 50, kEventModifierFlagShift);
    EXPECT_TRUE(world.owner->calls.empty());

    struct Key {
        const char* name;
        uint16_t code;
        const char* characters;
        platform::appkit::EventModifierFlags flags;
    };
    // Escape comes without a modifier and the period with Command; both must leave the same clean
    // state, checked step by step below.
    for (const Key& key : {Key{"Escape", platform::appkit::kVK_Escape, "\x1b", 0},
             Key{"Command-period", platform::appkit::kVK_ANSI_Period, ".", kEventModifierFlagCommand}}) {
        SCOPED_TRACE(key.name);
        world.mouse(EventType::LeftMouseDown, 30);
        world.mouse(EventType::LeftMouseDragged, 90);
        // Held here because cancelling unregisters the hook, and the dragger is still examined
        // afterwards.
        auto dragger = world.dragger();
        ASSERT_TRUE(dragger && dragger->isReordering());
        EXPECT_TRUE(QXReorderDragOverlay::shared().isActive());
        world.key(key.code, key.characters, key.flags);
        EXPECT_FALSE(dragger->isReordering());
        EXPECT_FALSE(QXEventHook::registeredHook());
        EXPECT_FALSE(QXListDropSession::shared().hasLocalSourceList());
        EXPECT_FALSE(QXReorderDragOverlay::shared().isActive());
        // Steps are looked up by the address of the dragger's QXListDragger part, hence the cast.
        // One left pending would run on after the cancelled drag.
        EXPECT_EQ(platform::appkit::DelayedPerform::pendingCount(
                      static_cast<const QXListDragger*>(dragger.get()), QXListReorderDragger::kStepSelector), 0);
        // The button is still down when the key cancels, so a release always follows; it must not
        // commit the move after all.
        world.mouse(EventType::LeftMouseUp, 90);
        EXPECT_TRUE(world.owner->calls.empty());
    }
    // Key code 47 is the period key, the same as in the table above, so the missing Command flag
    // makes the difference.
    EXPECT_FALSE(isReorderCancelKey(Event::keyEvent(EventType::KeyDown, {}, 0, 0, 0, ".", ".", false, 47)))
        << "a period without Command";
}

TEST(ReorderDragger, AReleaseTheHookNeverSawCommitsAtThePointerOnTheNextStep)
{
    ReorderWorld world;
    world.mouse(EventType::LeftMouseDown, 10);
    world.mouse(EventType::LeftMouseDragged, 30);
    auto dragger = world.dragger();
    ASSERT_TRUE(dragger && dragger->isReordering());
    // The button comes up over the list's end, the mouse-up lost (it went to another application's window).
    Pointer::moveTo(world.onScreen(50, 99));
    Pointer::release(0);
    // Nothing is committed yet: the release is noticed by the next step, not by the pointer's
    // change.
    EXPECT_TRUE(world.owner->calls.empty());
    // Just over a fifteenth of a second (66.7 ms), so one ordinary step is due.
    world.world.world.advance(70ms);
    // The index 5 is counted with a still in its place. Once a is taken out, four rows remain, so
    // whoever applies the move has to allow for that.
    EXPECT_EQ(world.owner->calls, Calls{"move a from owner at 5 effects"});
    EXPECT_TRUE(dragger->finished());
    EXPECT_FALSE(dragger->isReordering());
    EXPECT_FALSE(QXEventHook::registeredHook());
}

TEST(ReorderDragger, StepsRunFifteenTimesASecondAndSixtyInTheBandsWhichScrollTenPointsAStep)
{
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.push_back("r" + std::to_string(i));
    // A hundred rows of 20 points make 2000 in a view of 200, so scrolling by tens does not reach
    // the end.
    ReorderWorld world(200, names);
    world.mouse(EventType::LeftMouseDown, 100);
    world.mouse(EventType::LeftMouseDragged, 120);
    auto dragger = world.dragger();
    ASSERT_TRUE(dragger && dragger->isReordering());
    // Into the bottom band (28 points, edge included): each step 10 points down the document.
    world.mouse(EventType::LeftMouseDragged, 172);
    EXPECT_EQ(clipY(world), 10);
    world.world.world.advance(17ms);
    EXPECT_EQ(clipY(world), 20) << "the next step a sixtieth of a second later";
    // Back to the middle: the step after this one comes a fifteenth of a second later.
    Pointer::moveTo(world.onScreen(50, 120));
    // The step planned at the fast rate still comes after a sixtieth of a second. It finds the
    // pointer outside the bands, scrolls nothing and plans the next one at the slow rate.
    world.world.world.advance(17ms);
    EXPECT_EQ(clipY(world), 20);
    Pointer::moveTo(world.onScreen(50, 200));
    // The pointer is back in the band, but moving it does not bring the planned step forward: 34
    // ms are short of 66.7.
    world.world.world.advance(34ms);
    EXPECT_EQ(clipY(world), 20) << "no step yet";
    // Now 68 ms have passed since the last step, just past 66.7, and the document goes on from 20
    // to 30.
    world.world.world.advance(34ms);
    EXPECT_EQ(clipY(world), 30);
    // The top band, the document at its start: the band holds the rate without scrolling.
    world.world.scroll->contentView()->scrollToPoint(CGPointMake(0, 0));
    Pointer::moveTo(world.onScreen(50, 5));
    // True means that the pointer is in a band, not that anything moved: at the document's start
    // there is nothing left to scroll.
    EXPECT_TRUE(dragger->autoScroll(*world.list));
    EXPECT_EQ(clipY(world), 0);
    // Ends the drag, so that no hook, overlay or planned step is left for the next test.
    world.key(platform::appkit::kVK_Escape, "\x1b");
}

TEST(ReorderDragger, AScrollViewLowerThanBothBandsScrollsTowardTheStart)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
        names.push_back("r" + std::to_string(i));
    // Two bands of 28 points need 56 and the view has 50, so they overlap between 22 and 28.
    ReorderWorld world(50, names);
    // Leaves room in both directions: 20 rows make 400 points, so a scroll the wrong way would
    // show.
    world.world.scroll->contentView()->scrollToPoint(CGPointMake(0, 100));
    world.mouse(EventType::LeftMouseDown, 125);
    world.mouse(EventType::LeftMouseDragged, 135);
    ASSERT_TRUE(world.dragger() && world.dragger()->isReordering());
    // Read after the drag has begun, because a drag event inside a band scrolls by itself.
    const CGFloat before = clipY(world);
    // 25 points from either edge, inside both bands. The top one must win, so the position goes
    // down by 10.
    Pointer::moveTo(world.world.window->convertPointToScreen(world.world.scroll->convertPointToView(CGPointMake(50, 25), nullptr)));
    EXPECT_TRUE(world.dragger()->autoScroll(*world.list));
    EXPECT_EQ(clipY(world), before - 10);
    // A screen point off the scroll view: false here tells it apart from a band that merely cannot
    // scroll further.
    Pointer::moveTo(CGPointMake(5, 5));
    EXPECT_FALSE(world.dragger()->autoScroll(*world.list)) << "outside the scroll view";
}

TEST(ReorderDragger, TheWheelScrollsTheViewUnderThePointerDuringADrag)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("r" + std::to_string(i));
    ReorderWorld world(200, names);
    world.mouse(EventType::LeftMouseDown, 100);
    world.mouse(EventType::LeftMouseDragged, 120);
    ASSERT_TRUE(world.dragger()->isReordering());
    const CGFloat before = clipY(world);
    // Sent over the middle of the view, at 120 of 200, outside both bands, so the change below
    // does not come from the drag's own scrolling.
    auto wheel = Event::scrollEvent(world.inWindow(50, 120), world.windowNumber(), 0, -30, true,
        platform::appkit::kEventPhaseChanged);
    // True means the hook keeps the event. It no longer reaches the view by the usual way, so the
    // dragger has to pass the scrolling on itself.
    EXPECT_TRUE(world.dragger()->hookEvent(wheel));
    // Just a change is expected, since the distance is up to the scroll view.
    EXPECT_NE(clipY(world), before) << "scrolled by the scroll view's own wheel handling";
    world.key(platform::appkit::kVK_Escape, "\x1b");
}

TEST(ReorderDragger, TheTargetedListsScrollingIsObservedInsteadOfTheSources)
{
    ReorderWorld world;
    // Another list in front of the source's lower part.
    auto otherScroll = QXScrollView::create(CGRectMake(0, 0, 200, 80));
    otherScroll->contentView()->setFlipped(true);
    world.world.window->contentView()->addSubview(otherScroll);
    // Accepts the same row type and has the same owner as the source, so it can become the target
    // of the source's rows.
    auto other = droptesting::registeredList({{"qxListReorderable", true},
        {"qxListDropTypeIdentifiers", droptesting::identifiers({kRowType})}, {"qxListDropContext", Value("effects")},
        {"qxListItemView", Value(reorderRowTemplate())}}, world.owner);
    otherScroll->setDocumentView(other);
    other->setItems(TNQXListView::Items{listtesting::Row::make("x"), listtesting::Row::make("y")});
    world.world.world.advance(100ms);

    world.mouse(EventType::LeftMouseDown, 10);
    world.mouse(EventType::LeftMouseDragged, 30);
    auto dragger = world.dragger();
    ASSERT_TRUE(dragger && dragger->isReordering());
    // At the start the pointer is still over the source, so it is the source's clip view that is
    // observed.
    EXPECT_EQ(dragger->observedClip(), world.world.scroll->contentView());
    // No event is sent, just the pointer moved; the new target is found by the step due within the
    // 70 ms that follow.
    Pointer::moveTo(world.world.window->convertPointToScreen(otherScroll->convertPointToView(CGPointMake(50, 30), nullptr)));
    world.world.world.advance(70ms);
    // The gap is worked out from the target's scroll position, so it is the target's clip view
    // that must be observed from now on.
    EXPECT_EQ(dragger->observedClip(), otherScroll->contentView());
    EXPECT_EQ(QXListDropSession::shared().currentTarget()->listView, other);
    world.key(platform::appkit::kVK_Escape, "\x1b");
}

TEST(ListDragger, APressOnASelectedRowCollapsesTheSelectionOnlyWithoutADrag)
{
    // The last argument makes these ordinary rows, whose dragger selects but does not reorder.
    ReorderWorld world(200, {"a", "b", "c", "d", "e"}, "TNQXListDragger");
    world.select({"b", "c"});
    world.mouse(EventType::LeftMouseDown, 30);
    world.mouse(EventType::LeftMouseUp, 30);
    // The collapse comes with the release: the press alone cannot tell yet whether a drag will
    // follow.
    EXPECT_EQ(world.selection().selectedUIDs(), Calls{"b"});

    world.select({"b", "c"});
    world.mouse(EventType::LeftMouseDown, 30);
    world.mouse(EventType::LeftMouseDragged, 80);
    world.mouse(EventType::LeftMouseUp, 80);
    EXPECT_EQ(world.selection().selectedUIDs(), (Calls{"b", "c"})) << "a drag keeps the selection";
    EXPECT_TRUE(world.owner->calls.empty()) << "an ordinary row does not reorder";

    world.select({"b", "c"});
    world.mouse(EventType::LeftMouseDown, 30, 50, kEventModifierFlagCommand);
    // Asked between press and release, while the hook is registered. With Command held there must
    // be no row waiting to become the sole selection, as the release would then undo the toggling.
    EXPECT_FALSE(std::dynamic_pointer_cast<TNQXListDragger>(QXEventHook::registeredHook())->pendingCollapseModel());
    world.mouse(EventType::LeftMouseUp, 30, 50, kEventModifierFlagCommand);
    EXPECT_EQ(world.selection().selectedUIDs(), Calls{"c"}) << "Command takes the row out instead";
}

TEST(ListDragger, OnlyEvenClickCountsAreDoubleClicks)
{
    ReorderWorld world(200, {}, "TNQXListDragger");
    auto openable = std::make_shared<Openable>();
    // The row's view is looked up by this key further down.
    openable->adoptUID("o");
    world.owner->addSubModel(openable);
    world.list->setItems(TNQXListView::Items{openable});
    world.world.world.advance(100ms);
    auto row = world.list->rowViewForKey("o");
    ASSERT_TRUE(row);
    auto* element = vlHelperMaybe(*row);
    // The double click's key names the binding open, and the next line ties that to the model's
    // opened. A double click thus ends in the counting setter.
    element->setInfo(QXInfo::infoWithDictionary(Value(Dictionary{{"qxDoubleClickKey", "open"}})));
    element->setBinding("open", "opened");
    // Works without a press or a registered hook: the click is handed to it directly, together
    // with the row.
    TNQXListDragger dragger;
    std::vector<int> doubles;
    for (int count : {1, 2, 3, 4}) {
        // The counts are those of one run of quick clicks. Going by evenness makes four clicks two
        // double clicks, where a test for 2 or more would open again at the third.
        auto event = Event::mouseEvent(EventType::LeftMouseUp, CGPointMake(1, 1), 0, 0, 0, count, 0);
        if (dragger.handleDoubleClick(&event, *row))
            doubles.push_back(count);
    }
    EXPECT_EQ(doubles, (std::vector<int>{2, 4})) << "a triple click is not a double click; a quadruple one is";
    // Matches the two true answers, so the refused counts wrote nothing to the model.
    EXPECT_EQ(openable->opens, 2);
    EXPECT_FALSE(dragger.handleDoubleClick(nullptr, *row));
}

TEST(ReorderRow, PressesOnLabelsAndDragHandlesReachTheRowAndOthersTheirControl)
{
    ReorderWorld world;
    auto row = world.list->rowViewForKey("a");
    int clicks = 0;
    auto label = std::make_shared<QXLabelView>(CGRectMake(120, 0, 40, 20));
    row->addSubview(label);
    auto handle = addButton(*row, Dictionary{{"tnReorderDragSurface", true}}, clicks);
    auto onDown = addButton(*row, Dictionary{{"tnReorderDragSurface", true}, {"qxOperateOnMouseDown", true}}, clicks);
    // Moved to x 60 to 100, clear of the handle at 0 to 40. It has the same drag key, and the
    // mouse-down key alone makes it keep its presses.
    onDown->setFrame(CGRectMake(60, 0, 40, 20));
    auto plain = addButton(*row, Dictionary{}, clicks);
    plain->setFrame(CGRectMake(170, 0, 20, 20));
    struct Case {
        const char* name;
        CGFloat x;
        std::shared_ptr<platform::appkit::View> expected;
    };
    // Each x falls within exactly one of the views placed above, apart from 110, which lies
    // between the button ending at 100 and the label starting at 120.
    const Case cases[] = {
        {"a label", 130, row}, {"a drag handle", 10, row}, {"a button acting on mouse-down", 70, onDown},
        {"a plain button", 175, plain}, {"plain content", 110, row}};
    for (const auto& each : cases) {
        // Presses the row receives can start a drag; those a control receives cannot, so the
        // answer decides what a press there does.
        SCOPED_TRACE(each.name);
        // Hit tests take the point in the row's superview: the list.
        EXPECT_EQ(row->hitTest(CGPointMake(each.x, 10)), each.expected);
    }
    // This helper takes the point in the row's own coordinates and reports the control itself, or
    // null over plain content, without the rule for handles and labels.
    EXPECT_EQ(topmostSubviewAt(*row, CGPointMake(175, 10)), plain);
    EXPECT_EQ(topmostSubviewAt(*row, CGPointMake(110, 10)), nullptr);
}

TEST(ReorderDragger, DuringATouchDragOnlyTheTouchsOwnEventGetsThrough)
{
    ReorderWorld world;
    world.mouse(EventType::LeftMouseDown, 10);
    auto dragger = world.dragger();
    ASSERT_TRUE(dragger);
    // Set before any drag event, so the drag is a touch drag from its beginning.
    dragger->setTouchPointerScreen(world.onScreen(50, 10));
    // Both events have the same type, place and window and differ in the timestamp alone, so the
    // dragger cannot tell them apart by where they are.
    const auto touch = Event::mouseEvent(EventType::LeftMouseDragged, world.inWindow(50, 30), 0, 1.5, world.windowNumber(), 1, 1);
    const auto real = Event::mouseEvent(EventType::LeftMouseDragged, world.inWindow(50, 30), 0, 1.6, world.windowNumber(), 1, 1);
    // No touch event has been named yet, so mouse events of other kinds are swallowed as well.
    for (auto type : {EventType::LeftMouseDown, EventType::RightMouseUp, EventType::MouseMoved}) {
        EXPECT_TRUE(dragger->hookEvent(Event::mouseEvent(type, world.inWindow(50, 30), 0, 1.6, world.windowNumber(), 1, 1)))
            << "a real mouse event is swallowed";
    }
    dragger->setTouchEvent(touch);
    EXPECT_TRUE(dragger->hookEvent(real));
    // False lets the event go on, while the equal-looking real one above was kept.
    EXPECT_FALSE(dragger->dispatchEvent(touch)) << "the touch's own event takes the press's path";
    // The exemption holds for one event, so it is withdrawn once that event has been handled.
    dragger->setTouchEvent(std::nullopt);
    EXPECT_TRUE(dragger->isReordering());
    // The touch event was at 30, but the position stays at the 10 set for the touch: whoever
    // drives the touch has to update it apart from the events.
    EXPECT_EQ(dragger->pointerPosition(), world.onScreen(50, 10)) << "the drag follows the touch, not the mouse";
    EXPECT_FALSE(QXReorderDragOverlay::shared().hasEventMonitors()) << "no mouse monitors for a touch drag";
    world.key(platform::appkit::kVK_Escape, "\x1b");
}

// TNQXOutputGroupLatencyControlsTests: the latency field's wheel (rounding, precise and natural scrolling, a consumed
// event that changes nothing, the bounds, a field being edited scrolling as any field) and the mini stepper (stepping
// from an offset changed elsewhere, stopping at the bounds without wrapping), and both left plain without a member
// model.
#include "TNQXOutputGroupLatencyControls.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioOverrides.h"
#include "OutputGroupsWindowTesting.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "platform/AppKit/Window.h"

using groups_window_test::DevicePtr;
using groups_window_test::GroupPtr;
using platform::appkit::Event;

namespace {

// What a field passes on reaches the view it sits in.
class ScrollRecorder : public QXView {
public:
    using QXView::QXView;
    // The event is counted and goes no further. A count of zero therefore means the field used the
    // event itself, and a higher one that the field passed it on.
    void scrollWheel(const Event&) override { ++scrolls; }
    int scrolls = 0;
};

// Field and stepper sit in a host view inside a real window, both working on Desk's offset through
// one member model. The window is needed because clicks are given in window coordinates and
// editing needs a first responder.
class LatencyControls : public groups_window_test::OutputGroupsWindowTest {
protected:
    LatencyControls()
    {
        window->contentView()->addSubview(host);
        host->addSubview(field);
        host->addSubview(stepper);
        setSyncOffset(*desk, 0);
    }
    ~LatencyControls() override { setSyncOffset(*device("Desk"), 0); }

    // The field looks at the model set on itself, while the stepper is given none here and finds
    // the one on the host. Setting the host alone thus leaves the field without a member.
    void bind(const std::shared_ptr<QXModelBase>& model)
    {
        vlElement(*field)->setModel(model);
        vlElement(*host)->setModel(model);
    }
    static Event wheel(double deltaY, bool precise, bool inverted)
    {
        Event event;
        event.type = platform::appkit::EventType::ScrollWheel;
        event.scrollingDeltaY = deltaY;
        event.hasPreciseScrollingDeltas = precise;
        event.isDirectionInvertedFromDevice = inverted;
        return event;
    }
    // A click in the stepper's upper or lower half.
    Event click(bool up) const
    {
        Event event;
        event.type = platform::appkit::EventType::LeftMouseDown;
        // The event's location is in window coordinates, so the stepper's bounds are converted to
        // the window first.
        const CGRect frame = stepper->convertRectToView(stepper->bounds(), nullptr);
        // Two points inside an edge is well within its half: for a stepper 22 high, 20 or 2 above
        // the lower edge. Window coordinates grow upwards, so the larger y is the upper half.
        event.locationInWindow = CGPointMake(CGRectGetMidX(frame), up ? CGRectGetMaxY(frame) - 2 : CGRectGetMinY(frame) + 2);
        return event;
    }
    double offsetMS() const { return syncOffset(*desk) * 1000; }

    const DevicePtr desk = device("Desk");
    const GroupPtr room = groupWith("Living Room", {desk});
    const std::shared_ptr<TNQXOutputGroupDeviceModel> member = TNQXOutputGroupDeviceModel::create(room, desk);
    const std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 100));
    const std::shared_ptr<ScrollRecorder> host = std::make_shared<ScrollRecorder>(CGRectMake(0, 0, 400, 100));
    const std::shared_ptr<TNQXOutputGroupLatencyTextField> field
        = std::make_shared<TNQXOutputGroupLatencyTextField>(CGRectMake(10, 10, 60, 22));
    const std::shared_ptr<TNQXOutputGroupLatencyStepper> stepper
        = std::make_shared<TNQXOutputGroupLatencyStepper>(CGRectMake(80, 10, 13, 22));
};

// Each event is turned into a whole number of milliseconds. An ordinary delta counts in full, so
// -2.5 becomes -3 and 10 goes to 7. A precise one counts a quarter: 2.0 gives 0.5 and rounds to 1,
// while 1.9 gives 0.475 and moves nothing. An inverted direction changes the sign first, so the
// same finger movement has the same effect under either setting.
TEST_F(LatencyControls, TheWheelStepsWholeMillisecondsFollowingTheFinger)
{
    bind(member);
    struct Case {
        const char* what;
        double startMS;
        double deltaY;
        bool precise;
        bool inverted;
        double endMS;
    };
    const Case cases[] = {
        {"one unit a millisecond", 10, 3, false, false, 13},
        {"halves away from zero", 10, -2.5, false, false, 7},
        {"precise, a quarter", 10, 2.0, true, false, 11},
        {"precise, under a half: nothing", 10, 1.9, true, false, 10},
        {"natural scrolling, the same finger movement", 10, -3, false, true, 13},
        {"natural precise", 10, -2.0, true, true, 11},
        {"at the bound", 3999, 5, false, false, 4000},
        {"at the lower bound", -3999, -5, false, false, -4000},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        setSyncOffset(*desk, each.startMS / 1000);
        field->scrollWheel(wheel(each.deltaY, each.precise, each.inverted));
        EXPECT_NEAR(offsetMS(), each.endMS, 1e-9);
        EXPECT_EQ(host->scrolls, 0) << "the event is the field's, moved or not";
    }
}

TEST_F(LatencyControls, AFieldBeingEditedOrWithoutAMemberScrollsAsAnyField)
{
    // Only the host gets the member, so this also shows that the field does not borrow the model
    // of the view around it.
    vlElement(*host)->setModel(member);
    field->scrollWheel(wheel(3, false, false));
    EXPECT_EQ(host->scrolls, 1) << "the field's own model is no member";
    EXPECT_EQ(offsetMS(), 0);

    bind(member);
    // Making the field first responder opens its editor. The member is bound by now, so the
    // editing alone is what sends the second scroll on to the host.
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_TRUE(field->currentEditor()) << "the field is being edited";
    field->scrollWheel(wheel(3, false, false));
    EXPECT_EQ(host->scrolls, 2);
    EXPECT_EQ(offsetMS(), 0);
}

// The stepper's own settings are checked before a model is bound, since they must hold from its
// creation. The clicks then show that it works from the device's offset and not from a value it
// remembers.
TEST_F(LatencyControls, TheStepperStartsFromTheOffsetNowAndStopsAtTheBounds)
{
    EXPECT_EQ(stepper->controlSize(), platform::appkit::ControlSize::Mini);
    EXPECT_FALSE(stepper->valueWraps());
    EXPECT_TRUE(stepper->autorepeat());
    EXPECT_EQ(stepper->accessibilityLabel(), "Latency");
    bind(member);
    struct Case {
        const char* what;
        double startMS;
        bool up;
        double endMS;
    };
    const Case cases[] = {
        {"up", 0, true, 1},
        {"from an offset set elsewhere", 250, true, 251},
        {"down", 250, false, 249},
        {"no wrap past the top", 4000, true, 4000},
        {"no wrap past the bottom", -4000, false, -4000},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // The device is changed without telling the stepper. A step from its last value would go
        // from 1 to 2 in the second case, where 250 must become 251.
        setSyncOffset(*desk, each.startMS / 1000);
        stepper->mouseDown(click(each.up));
        EXPECT_NEAR(offsetMS(), each.endMS, 1e-9);
        // The member's text is right as soon as the click is handled, with no sync between.
        EXPECT_EQ(member->latencyMS(), TNQXOutputGroupDeviceModel::wholeMillisecondsText(each.endMS));
    }
}

TEST_F(LatencyControls, AStepperWithoutAMemberIsAPlainStepper)
{
    // The stepper does find a model here, only not a member, so it has to check the kind of model
    // and not just whether there is one.
    bind(room);  // A group's markup, not a member's.
    stepper->setDoubleValue(7);
    stepper->mouseDown(click(true));
    EXPECT_EQ(stepper->doubleValue(), 8) << "steps its own value";
    EXPECT_EQ(offsetMS(), 0);
}

} // namespace

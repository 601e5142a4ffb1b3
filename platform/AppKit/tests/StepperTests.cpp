// StepperTests: the stepper's bounds with and without wrapping, its action on each step, and a held click repeating
// on the virtual clock until the button is released.
#include "platform/AppKit/Stepper.h"

#include <gtest/gtest.h>

#include "platform/AppKit/Actions.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::appkit;

namespace {

// Checks the stepper in two ways: by calling step directly from chosen values, and by a mouse
// press whose repeats are timed by the World's clock. In both, the stepper sends its action to a
// CountingTarget, so the count of actions can be compared with the change in value.
class CountingTarget : public Responder, public ActionResponder {
public:
    bool respondsToAction(std::string_view action) const override { return action == "stepped:"; }
    void performAction(std::string_view, const MenuItem&) override { ++steps; }
    int steps = 0;
};

TEST(Stepper, StepsStopAtTheBoundsOrWrapPastThem)
{
    struct Case {
        const char* what;
        bool wraps;
        double start;
        bool up;
        double end;
    };
    // The bounds are -3 and 3. From 3 upwards the value stays at 3 without wrapping and becomes -3
    // with it; downwards from -3 is the mirror image.
    const Case cases[] = {
        {"up", false, 0, true, 1},
        {"stops at the top", false, 3, true, 3},
        {"stops at the bottom", false, -3, false, -3},
        {"wraps to the bottom", true, 3, true, -3},
        {"wraps to the top", true, -3, false, 3},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        auto target = std::make_shared<CountingTarget>();
        Stepper stepper;
        stepper.setMinValue(-3);
        stepper.setMaxValue(3);
        stepper.setValueWraps(each.wraps);
        stepper.setTarget(target);
        stepper.setAction("stepped:");
        stepper.setDoubleValue(each.start);
        stepper.step(each.up);
        EXPECT_EQ(stepper.doubleValue(), each.end);
        EXPECT_EQ(target->steps, 1) << "every step is sent, a held bound too";
    }
    Stepper stepper;
    stepper.setMaxValue(10);
    // A value set directly is held to the bounds too: 42 against a maximum of 10 becomes 10.
    stepper.setDoubleValue(42);
    EXPECT_EQ(stepper.doubleValue(), 10);
}

TEST(Stepper, AHeldClickRepeatsUntilTheButtonIsReleased)
{
    platform::testing::World world;
    auto window = Window::create(CGRectMake(100, 100, 200, 100));
    window->orderFront();
    auto stepper = std::make_shared<Stepper>(CGRectMake(20, 20, 13, 22));
    window->contentView()->addSubview(stepper);
    auto target = std::make_shared<CountingTarget>();
    // Bounds wide enough that the repeats stay clear of them.
    stepper->setMinValue(-100);
    stepper->setMaxValue(100);
    stepper->setTarget(target);
    stepper->setAction("stepped:");

    // A null view stands for the window's own coordinates, which is what the event's location is
    // given in.
    const CGRect inWindow = stepper->convertRectToView(stepper->bounds(), nullptr);
    Event click;
    click.type = EventType::LeftMouseDown;
    // Three points below the top edge, in the half that steps up.
    click.locationInWindow = CGPointMake(CGRectGetMidX(inWindow), CGRectGetMaxY(inWindow) - 3);
    Pointer::moveTo(CGPointMake(1000, 1000));  // The button held; where does not matter here.
    // Pressed before mouseDown is called, since the repeats go on for as long as the button is
    // held.
    Pointer::press(0);
    stepper->mouseDown(click);
    world.runUntilIdle();
    EXPECT_EQ(stepper->doubleValue(), 1);
    // Stops a hundredth of a second short of the first repeat.
    world.advance(platform::dispatch::durationFromSeconds(Stepper::kFirstRepeatDelay - 0.01));
    EXPECT_EQ(stepper->doubleValue(), 1) << "not before the first delay";
    // The hundredth brings the first repeat, and two intervals bring two more: 1 + 1 + 2 = 4.
    world.advance(platform::dispatch::durationFromSeconds(0.01 + 2 * Stepper::kRepeatInterval));
    EXPECT_EQ(stepper->doubleValue(), 4);
    Pointer::release(0);
    world.advance(platform::dispatch::durationFromSeconds(1));
    EXPECT_EQ(stepper->doubleValue(), 4);
    // One action for each step, the first press included.
    EXPECT_EQ(target->steps, 4);
}

} // namespace

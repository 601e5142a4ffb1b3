// ValueRampTests: the ramp's steps before, inside and after its window, its end and its cancellation, on the virtual clock.
#include "ValueRamp.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/Concurrency/Cancellation.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::concurrency::Async;
using platform::concurrency::runTask;
using platform::testing::World;

namespace {

// The ramp's callback writes through a bare pointer to this, so a Steps must outlive the task that
// fills it.
struct Steps {
    std::vector<double> values;
};

// Takes pointers because a coroutine keeps copies of its parameters: the ramp and the steps stay
// the test's own objects, and both must live until the task has ended.
Async<void> rampFor(ValueRamp* ramp, double until, Steps* steps)
{
    co_await ramp->run(until, [steps](double value) { steps->values.push_back(value); });
}

// Starts the ramp's task, its window ending `untilFromNow` seconds from now, its steps kept in `steps`.
void startRamp(ValueRamp& ramp, double untilFromNow, Steps& steps)
{
    // The end is an absolute time, read from mediaTime() at this moment, so the World has to exist
    // before this is called. A negative `untilFromNow` puts the end in the past.
    ramp.task = runTask(rampFor, &ramp, ValueRamp::mediaTime() + untilFromNow, &steps);
}

// A callbackRate of 0.1 means a step every 0.1 s: a 1 s window takes 11 steps, at 0, 0.1 and so on
// up to 1.0.
ValueRamp rampFromTo(double from, double to, double duration)
{
    ValueRamp ramp;
    ramp.from = from;
    ramp.to = to;
    ramp.duration = duration;
    ramp.callbackRate = 0.1;
    ramp.currentValue = from;
    return ramp;
}

} // namespace

TEST(ValueRamp, StepsFromStartThroughTheMiddleToTheEnd)
{
    World world;
    ValueRamp ramp = rampFromTo(0.2, 1.0, 1.0);
    Steps steps;
    startRamp(ramp, ramp.duration, steps);

    world.runUntilIdle();
    ASSERT_EQ(steps.values.size(), 1u);
    EXPECT_NEAR(steps.values[0], 0.2, 1e-9);
    // Steps have fallen at 0, 100, 200, 300 and 400 ms, which makes five. The sixth is due at 500
    // ms, one millisecond later, with 0.2 + 0.5 * (1.0 - 0.2) = 0.6.
    world.advance(499ms);
    EXPECT_EQ(steps.values.size(), 5u);
    world.advance(1ms);
    ASSERT_EQ(steps.values.size(), 6u);
    EXPECT_NEAR(steps.values.back(), 0.6, 1e-9) << "halfway is the mean";
    EXPECT_FALSE(ramp.task->isFinished());

    world.advance(500ms);
    ASSERT_EQ(steps.values.size(), 11u);
    // Compared more strictly than the steps before it: the last step must land on the end value
    // itself, not on a sum that comes near it.
    EXPECT_DOUBLE_EQ(steps.values.back(), 1.0);
    EXPECT_DOUBLE_EQ(ramp.currentValue, 1.0);
    EXPECT_TRUE(ramp.task->isFinished());
    // Another second would hold ten more steps if the ramp kept going after its end.
    world.advance(1s);
    EXPECT_EQ(steps.values.size(), 11u);
}

TEST(ValueRamp, WhereTheWindowLiesDecidesTheFirstSteps)
{
    struct Row {
        const char* name;
        double untilFromNow;
        std::vector<double> firstValues;  // At 0, 0.1 s, 0.2 s ...
        bool finishedAtOnce;
    };
    // The window begins at its end less the duration. In the last row that is 1.2 - 1.0 = 0.2 s
    // from now, so the steps at 0, 0.1 and 0.2 s give the start value, and the one at 0.3 s gives
    // 0.1.
    const Row rows[] = {
        {"the end has passed: one step to the end", -1.0, {1.0}, true},
        {"the end is now", 0.0, {1.0}, true},
        {"before the window: the start until it begins", 1.2, {0.0, 0.0, 0.0, 0.1}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        ValueRamp ramp = rampFromTo(0.0, 1.0, 1.0);
        Steps steps;
        startRamp(ramp, row.untilFromNow, steps);
        world.runUntilIdle();
        EXPECT_EQ(ramp.task->isFinished(), row.finishedAtOnce);
        // The first step comes without any wait, so n values need n - 1 intervals: 300 ms for four
        // values, none for one.
        world.advance(std::chrono::milliseconds(100 * (row.firstValues.size() - 1)));
        ASSERT_GE(steps.values.size(), row.firstValues.size());
        for (size_t i = 0; i < row.firstValues.size(); ++i)
            EXPECT_NEAR(steps.values[i], row.firstValues[i], 1e-9) << "step " << i;
        // The task points at this row's ramp and steps, so a ramp that still runs must end before
        // they go out of scope.
        ramp.task->cancel();
        world.runUntilIdle();
    }
}

TEST(ValueRamp, CancellingDuringASleepEndsWithoutAnotherStep)
{
    World world;
    ValueRamp ramp = rampFromTo(0.0, 1.0, 1.0);
    Steps steps;
    startRamp(ramp, 1.0, steps);
    // Steps came at 0, 100, 200 and 300 ms and the next is due at 400 ms, so the cancellation
    // lands in the middle of a wait.
    world.advance(350ms);
    ASSERT_EQ(steps.values.size(), 4u);
    const double last = steps.values.back();

    ramp.task->cancel();
    // Long enough to pass the end of the window, so a late step or a final jump to the end value
    // would show.
    world.advance(2s);
    EXPECT_EQ(steps.values.size(), 4u);
    EXPECT_DOUBLE_EQ(ramp.currentValue, last);
    ASSERT_TRUE(ramp.task->isFinished());
    EXPECT_THROW(ramp.task->result(), platform::concurrency::CancellationError);
}

TEST(ValueRamp, AStepThatThrowsEndsTheRunWithItsError)
{
    World world;
    ValueRamp ramp = rampFromTo(0.0, 1.0, 1.0);
    int calls = 0;
    const double until = ValueRamp::mediaTime() + 1.0;
    // The lambda captures nothing and gets all it needs as arguments. A coroutine's captures stay
    // in the lambda object, which may be gone when the coroutine resumes, while its parameters
    // live in its own frame.
    ramp.task = runTask(
        [](ValueRamp* ramp, double until, int* calls) -> Async<void> {
            co_await ramp->run(until, [calls](double) {
                if (++*calls == 3)
                    throw std::runtime_error("device gone");
            });
        },
        &ramp, until, &calls);
    // The whole window would make 11 calls. The count stays at 3 because the error thrown at 0.2 s
    // leaves run() and ends the task.
    world.advance(1s);
    EXPECT_EQ(calls, 3);
    ASSERT_TRUE(ramp.task->isFinished());
    EXPECT_THROW(ramp.task->result(), std::runtime_error);
}

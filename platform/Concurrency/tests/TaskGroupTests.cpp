// TaskGroupTests: children in order of completion, cancellation with the owner, and a time-out racing a result.
#include "platform/Concurrency/Concurrency.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::dispatch::Duration;
using platform::testing::World;

namespace {

// Runs children in task groups on the virtual clock and checks what reaches the group's owner. The
// helper coroutines supply children that give a value or throw after a delay, and group bodies
// that read them through next(). A test starts a task that opens a group, advances the clock to
// the moment of interest and then reads the task's result. The rule behind the expectations is
// that a group does not return before its children have ended, so a body that wants to leave early
// must cancel the rest.
struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("timed out") { }
};

Async<int> valueAfter(int value, Duration delay)
{
    co_await sleep(delay);
    co_return value;
}

Async<int> timeOutAfter(Duration delay)
{
    co_await sleep(delay);
    throw TimedOut();
}

Async<std::vector<int>> collectInOrderOfCompletion(TaskGroup<int>& group)
{
    // Added as 3, 1, 2 but due at 30, 10 and 20ms, so the order of completion differs from the
    // order of adding and the result must be 1, 2, 3.
    group.addTask(valueAfter, 3, 30ms);
    group.addTask(valueAfter, 1, 10ms);
    group.addTask(valueAfter, 2, 20ms);
    std::vector<int> values;
    for (;;) {
        std::optional<int> value = co_await group.next();
        // Empty once no child is left to report, which is what ends the loop.
        if (!value)
            break;
        values.push_back(*value);
    }
    co_return values;
}

// The first of the result and the time-out wins; the other is cancelled.
Async<int> resultWithinTimeout(TaskGroup<int>& group, Duration work, Duration timeout, std::atomic<int>* outcomes)
{
    group.addTask(valueAfter, 7, work);
    group.addTask(timeOutAfter, timeout);
    try {
        std::optional<int> first = co_await group.next();
        // Counted on both paths, so that the test can tell one outcome from two.
        ++*outcomes;
        // Without this the group would stay open until the slower child had slept out its delay,
        // for instance 500ms instead of 100ms.
        group.cancelAll();
        // Not empty here: two children were added and this is the first answer taken.
        co_return *first;
    } catch (const TimedOut&) {
        ++*outcomes;
        group.cancelAll();
        throw;
    }
}

} // namespace

TEST(TaskGroup, NextGivesChildrenInOrderOfCompletion)
{
    World world;
    auto task = runTask([]() -> Async<std::vector<int>> { co_return co_await withTaskGroup<int>(collectInOrderOfCompletion); });
    // The delay of the slowest child; the three sleep side by side, so 30ms and not 60ms is
    // enough.
    world.advance(30ms);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), (std::vector<int>{1, 2, 3}));
}

TEST(TaskGroup, TimeoutRacingAResultGivesExactlyOneOutcome)
{
    struct Row {
        const char* name;
        Duration work;
        Duration timeout;
        bool timesOut;
    };
    const Row rows[] = {
        {"result first", 100ms, 500ms, false},
        {"time-out first", 500ms, 100ms, true},
        {"result one tick before the time-out", 99ms, 100ms, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        std::atomic<int> outcomes{0};
        auto task = runTask(
            [](Duration work, Duration timeout, std::atomic<int>* outcomes) -> Async<int> {
                co_return co_await withTaskGroup<int>(resultWithinTimeout, work, timeout, outcomes);
            },
            row.work, row.timeout, &outcomes);
        // Moves only to the earlier of the two moments: with 500ms of work and a time-out of
        // 100ms, to 100ms. The loser's own time has not come, so the task can be finished only
        // because it was cancelled.
        world.advance(std::min(row.work, row.timeout));
        ASSERT_TRUE(task.isFinished()) << "the loser is cancelled, so the group ends with the winner";
        if (row.timesOut)
            EXPECT_THROW(task.result(), TimedOut);
        else
            EXPECT_EQ(task.result(), 7);
        // Goes past the loser's delay as well, so that a late second outcome would be counted.
        world.advance(1s);
        EXPECT_EQ(outcomes, 1);
    }
}

TEST(TaskGroup, ChildrenAreCancelledWithTheirOwner)
{
    World world;
    std::atomic<int> cancelledChildren{0};
    auto task = runTask(
        [](std::atomic<int>* cancelled) -> Async<void> {
            co_await withTaskGroup<void>(
                [](TaskGroup<void>& group, std::atomic<int>* cancelled) -> Async<void> {
                    for (int i = 0; i < 3; ++i) {
                        group.addTask(
                            [](std::atomic<int>* cancelled) -> Async<void> {
                                try {
                                    // Far beyond the time this test advances, so cancellation is
                                    // what wakes the child.
                                    co_await sleep(1h);
                                } catch (const CancellationError&) {
                                    // The error is swallowed after counting, so the child ends
                                    // normally and the owner's result carries no error, as the
                                    // last expectation checks.
                                    ++*cancelled;
                                }
                            },
                            cancelled);
                    }
                    // The body is done at once, yet the group stays open for its three sleeping
                    // children.
                    co_return;
                },
                cancelled);
        },
        &cancelledChildren);
    world.advance(10ms);
    EXPECT_FALSE(task.isFinished()) << "the group waits for its children";
    task.cancel();
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_EQ(cancelledChildren, 3);
    EXPECT_NO_THROW(task.result());
}

TEST(TaskGroup, BodyErrorCancelsTheRestAndWaitsForThem)
{
    World world;
    std::atomic<int> finishedChildren{0};
    auto task = runTask(
        [](std::atomic<int>* finished) -> Async<void> {
            co_await withTaskGroup<void>(
                [](TaskGroup<void>& group, std::atomic<int>* finished) -> Async<void> {
                    group.addTask(
                        [](std::atomic<int>* finished) -> Async<void> {
                            try {
                                co_await sleep(1h);
                            } catch (const CancellationError&) {
                            }
                            // Outside the try, so it counts the child as finished even when its
                            // sleep was cut short.
                            ++*finished;
                        },
                        finished);
                    // Gives the child time to enter its sleep before the body fails.
                    co_await sleep(5ms);
                    throw std::runtime_error("body failed");
                },
                finished);
        },
        &finishedChildren);
    // Ends the body's sleep but not the child's hour, so the child has to be cancelled for the
    // task to finish.
    world.advance(5ms);
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_THROW(task.result(), std::runtime_error);
    EXPECT_EQ(finishedChildren, 1) << "the child finished before the error was passed on";
}

TEST(TaskGroup, ChildErrorsReachNextAndWaitForAll)
{
    World world;
    auto task = runTask([]() -> Async<void> {
        co_await withTaskGroup<int>([](TaskGroup<int>& group) -> Async<void> {
            group.addTask(valueAfter, 1, 10ms);
            group.addTask(timeOutAfter, 20ms);
            // Passes over the value that arrives at 10ms and throws the error that arrives at
            // 20ms, which then leaves the body and the group.
            co_await group.waitForAll();
        });
    });
    world.advance(20ms);
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_THROW(task.result(), TimedOut);
}

// TNAudioSequenceOperationsTests: order, concurrency, first errors and cancellation of the sequence operations, with scripted delays.
#include "TNAudioSequenceOperations.h"

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::dispatch::Duration;
using platform::testing::World;

namespace {

// An element: its value, how long its operation takes, and whether it then fails.
struct Step {
    int value;
    // Time on the test world's clock, so long delays cost no real waiting.
    int seconds;
    bool fails = false;
    // The counter belongs to the test and must outlive the operations; null means that nothing is
    // counted.
    std::atomic<int>* started = nullptr;  // Counts operations that began.
};

// Carries the element's value, so a test with several failing elements can tell whose error
// arrived.
struct StepFailed : std::runtime_error {
    explicit StepFailed(int value) : std::runtime_error("step failed"), value(value) { }
    int value;
};

// The step is taken by value because the coroutine reads it again after the sleep, when a caller's
// object could be gone. It is counted before the sleep, so an operation cancelled halfway still
// counts as started.
Async<int> perform(Step step)
{
    if (step.started)
        ++*step.started;
    co_await sleep(std::chrono::seconds(step.seconds));
    if (step.fails)
        throw StepFailed(step.value);
    co_return step.value;
}

// The remainder is tested for being non-zero, so negative odd numbers are kept as well.
Async<std::optional<int>> performOdd(Step step)
{
    int value = co_await perform(step);
    co_return value % 2 ? std::optional(value) : std::nullopt;
}

Async<std::vector<int>> performTwice(Step step)
{
    int value = co_await perform(step);
    co_return std::vector<int>{value, value};
}

// Runs `operation` in a task on the main actor and gives how long it took and its outcome.
template<typename T>
struct Outcome {
    Duration took{};
    Task<T> task;
};

// Drives the world until the task has finished, giving up after an hour of its clock. An error
// stays in the task until result() is called, so a failing operation can be timed like a
// successful one.
template<typename F>
auto timed(World& world, F start)
{
    auto began = world.now();
    auto task = runTask(start);
    world.advanceUntil([&] { return task.isFinished(); }, 1h);
    return Outcome<decltype(task.result())>{world.now() - began, task};
}

} // namespace

// One at a time, the delays add up: 3 + 1 + 2 = 6 s. All at once, the longest decides: 3 s. The
// second element finishes first, so the results must be put back in sequence order.
TEST(SequenceOperations, OneAtATimeAgainstAllAtOnce)
{
    World world;
    auto serial = timed(world, []() -> Async<std::vector<int>> {
        std::vector<Step> steps{{1, 3}, {2, 1}, {3, 2}};  // Not inside the co_await: g++ 12 trips on the list there.
        co_return co_await asyncMap(std::move(steps), perform);
    });
    EXPECT_EQ(serial.task.result(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(serial.took, 6s);

    auto concurrent = timed(world, []() -> Async<std::vector<int>> {
        std::vector<Step> steps{{1, 3}, {2, 1}, {3, 2}};
        co_return co_await concurrentMap(std::move(steps), perform);
    });
    EXPECT_EQ(concurrent.task.result(), (std::vector<int>{1, 2, 3})) << "sequence order, whatever order they finish in";
    EXPECT_EQ(concurrent.took, 3s);
}

TEST(SequenceOperations, CompactAndFlatMapKeepOrder)
{
    World world;
    // Each lambda takes its own copy of the steps, so the calls do not share or use up the list.
    // Only 1 and 3 are odd, so the compact maps drop the 2; the longest delay of 2 s is the time
    // of the concurrent one.
    const std::vector<Step> steps{{1, 2}, {2, 1}, {3, 1}};
    auto compact = timed(world, [steps = steps]() { return asyncCompactMap(steps, performOdd); });
    EXPECT_EQ(compact.task.result(), (std::vector<int>{1, 3}));
    auto flat = timed(world, [steps = steps]() { return concurrentFlatMap(steps, performTwice); });
    EXPECT_EQ(flat.task.result(), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    auto concurrentCompact = timed(world, [steps = steps]() { return concurrentCompactMap(steps, performOdd); });
    EXPECT_EQ(concurrentCompact.task.result(), (std::vector<int>{1, 3}));
    EXPECT_EQ(concurrentCompact.took, 2s);
}

// The first element takes a second and succeeds, the second fails after another, and the counter
// stays at 2.
TEST(SequenceOperations, AsyncMapStopsAtTheFirstErrorAndVisitsNoMore)
{
    World world;
    std::atomic<int> started{0};
    auto run = timed(world, [&started]() {
        return asyncMap(std::vector<Step>{{1, 1, false, &started}, {2, 1, true, &started}, {3, 1, false, &started}}, perform);
    });
    EXPECT_THROW(run.task.result(), StepFailed);
    EXPECT_EQ(started, 2) << "the third element's operation never ran";
}

// Element 2 fails after 2 s and element 1 would fail only after 5 s, so the error that comes first
// in time is not the first in the list. Element 3 would need 10 s, and the total of 2 s shows that
// it was not waited for.
TEST(SequenceOperations, ConcurrentForEachPassesTheFirstFailureInTimeAndCancelsTheRest)
{
    World world;
    std::atomic<int> started{0};
    auto run = timed(world, [&started]() {
        return concurrentForEach(std::vector<Step>{{1, 5, true, &started}, {2, 2, true, &started}, {3, 10, false, &started}},
            [](Step step) -> Async<void> { co_await perform(step); });
    });
    EXPECT_EQ(started, 3) << "every element starts before anything is awaited";
    try {
        run.task.result();
        // Reached only if result() did not throw; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const StepFailed& failure) {
        EXPECT_EQ(failure.value, 2);
    }
    EXPECT_EQ(run.took, 2s) << "the others were cancelled and finished at once";
}

// The results are awaited in list order: element 1 at 1 s, then element 2, which throws at 4 s.
// The failure of element 3 at 2 s is not seen before that, hence the 4 s in all.
TEST(SequenceOperations, ConcurrentMapPassesTheFirstFailureInListOrderAndCancelsNothing)
{
    World world;
    std::atomic<int> started{0};
    auto run = timed(world, [&started]() {
        return concurrentMap(std::vector<Step>{{1, 1, false, &started}, {2, 4, true, &started}, {3, 2, true, &started}}, perform);
    });
    try {
        run.task.result();
        ADD_FAILURE() << "no error";
    } catch (const StepFailed& failure) {
        EXPECT_EQ(failure.value, 2) << "element 3 failed first, yet element 2 comes first in the list";
    }
    EXPECT_EQ(run.took, 4s);
}

TEST(SequenceOperations, CancellingTheCallerCancelsGroupChildrenButNotIndependentTasks)
{
    World world;
    std::atomic<int> finished{0};
    auto forEach = runTask([]() {
        return concurrentForEach(std::vector<int>{1, 2}, [](int) -> Async<void> { co_await sleep(10s); });
    });
    auto map = runTask([](std::atomic<int>* finished) {
        // The counter comes in as a parameter, not a capture, so its pointer is kept in the
        // coroutine's own frame across the sleep.
        return concurrentMap(std::vector<std::atomic<int>*>{finished, finished}, [](std::atomic<int>* counter) -> Async<int> {
            co_await sleep(10s);
            co_return ++*counter;
        });
    }, &finished);
    // One second in, both operations are under way and asleep, so the cancellation meets running
    // work.
    world.advance(1s);
    forEach.cancel();
    map.cancel();
    world.runUntil([&] { return forEach.isFinished(); });
    EXPECT_THROW(forEach.result(), CancellationError);
    // Together with the first second this makes 10 s, exactly when the independent sleeps end. A
    // cancelled map would have thrown from result() instead of giving two elements.
    world.advance(9s);
    ASSERT_TRUE(map.isFinished());
    EXPECT_EQ(map.result().size(), 2u) << "the independent tasks ran to their end";
}

// With no elements there is nothing to wait for, so the map finishes with the clock unmoved.
TEST(SequenceOperations, EmptySequencesAndTheSmallHelpers)
{
    World world;
    auto empty = timed(world, []() { return concurrentMap(std::vector<Step>{}, perform); });
    EXPECT_TRUE(empty.task.result().empty());
    EXPECT_EQ(empty.took, 0s);

    std::vector<int> numbers{1, 2, 3, 4};
    EXPECT_EQ(filterNot(numbers, [](int) { return false; }), numbers);
    EXPECT_TRUE(filterNot(numbers, [](int) { return true; }).empty());
    std::unordered_set<int> set{1, 2, 3};
    EXPECT_EQ(filterNot(set, [](int v) { return v == 2; }), (std::unordered_set<int>{1, 3}));
    // An unordered set has no fixed order, so only the count can be checked.
    EXPECT_EQ(asArray(set).size(), 3u);
}

// SequenceOperationsTests: the order, the failures, the cancellation and the priorities of the sequence operations on the virtual clock.
#include "platform/Concurrency/SequenceOperations.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::dispatch::Duration;
using platform::testing::World;

namespace {

// An element: its value, how long its operation takes, whether it then fails, and what it records.
struct Item {
    int value;
    // Seconds on the virtual clock; with 0 the operation still goes through sleep.
    int seconds;
    bool fails = false;
    // The three counters are optional: null means that this event is not recorded. The item does
    // not own them, so they must outlive every operation that uses them.
    std::atomic<int>* calls = nullptr;
    std::atomic<int>* ends = nullptr;
    std::atomic<int>* cancelled = nullptr;
};

// Carries the element's value, so that a test can tell which of several failures reached the
// caller.
struct ItemFailed : std::runtime_error {
    // The parameter hides the member in the initialiser list, so the message is built from the
    // argument and not from the member, which is not set yet.
    explicit ItemFailed(int value) : std::runtime_error("item " + std::to_string(value) + " failed"), value(value) { }
    int value;
};

// Counts the start, sleeps, then counts the end before it throws or returns. An item that fails by
// itself therefore counts as ended, while one cancelled in its sleep counts only as cancelled.
Async<int> work(Item item)
{
    if (item.calls)
        ++*item.calls;
    try {
        co_await sleep(std::chrono::seconds(item.seconds));
    } catch (const CancellationError&) {
        if (item.cancelled)
            ++*item.cancelled;
        // Passed on after counting, so that the caller sees the cancellation and the end is not
        // counted.
        throw;
    }
    if (item.ends)
        ++*item.ends;
    if (item.fails)
        throw ItemFailed(item.value);
    co_return item.value;
}

Async<void> workVoid(Item item)
{
    (void)co_await work(item);
}

// Gives no value for an even element, which the compacting forms leave out: 1, 2, 3 becomes 1, 3.
Async<std::optional<int>> oddOnly(Item item)
{
    const int value = co_await work(item);
    co_return value % 2 ? std::optional(value) : std::nullopt;
}

// Gives two values for each element, so a flattened result shows both the order of the elements
// and the order within each: 2 becomes 2, 20.
Async<std::vector<int>> twice(Item item)
{
    const int value = co_await work(item);
    co_return std::vector<int> {value, value * 10};
}

// The task's outcome and how long it ran on the virtual clock.
template<typename T>
struct Ran {
    Duration took {};
    Task<T> task;
    // The failing element's value, -1 for another error, 0 for none.
    int failedItem() const
    {
        // result() rethrows the task's error. The tests number their elements from 1, which leaves
        // 0 and -1 free for the other two outcomes.
        try {
            (void)task.result();
        } catch (const ItemFailed& failure) {
            return failure.value;
        } catch (...) {
            return -1;
        }
        return 0;
    }
};

// Starts the operation as a task and moves the virtual clock until it finishes. The arguments are
// taken by value and handed on as copies, so the caller's own items are not touched.
template<typename F, typename... Args>
auto run(World& world, F start, Args... arguments)
{
    // Read before the start, so that took is a difference and a world already advanced by an
    // earlier run does no harm.
    const auto began = world.now();
    auto task = runTask(start, arguments...);
    // The hour is a bound in virtual time, far above the 6s of the longest run here; a task that
    // hangs ends in a failed expectation instead of an endless loop.
    world.advanceUntil([&] { return task.isFinished(); }, 1h);
    EXPECT_TRUE(task.isFinished());
    return Ran<decltype(task.result())> {world.now() - began, task};
}

using Items = std::vector<Item>;

} // namespace

TEST(SequenceOperations, ValuesComeInElementOrderWhateverOrderTheyFinishIn)
{
    World world;
    struct Row {
        const char* name;
        // A plain function pointer suffices because the lambdas in the rows capture nothing; the
        // world and the items come in as parameters.
        Ran<std::vector<int>> (*go)(World&, Items);
        std::vector<int> values;
        Duration took;
    };
    // The items take 3, 2 and 1 seconds. One at a time they add up to 6s; all at once the longest
    // decides, 3s. The values are the same either way, though the last element finishes first in
    // the concurrent forms.
    const Row rows[] = {
        {"asyncMap, one at a time", [](World& w, Items items) { return run(w, [](Items i) { return asyncMap(i, work); }, items); },
            {1, 2, 3}, 6s},
        {"concurrentMap, all at once", [](World& w, Items items) {
             return run(w, [](Items i) { return concurrentMap(i, std::nullopt, work); }, items); },
            {1, 2, 3}, 3s},
        {"asyncCompactMap", [](World& w, Items items) { return run(w, [](Items i) { return asyncCompactMap(i, oddOnly); }, items); },
            {1, 3}, 6s},
        {"concurrentCompactMap", [](World& w, Items items) {
             return run(w, [](Items i) { return concurrentCompactMap(i, std::nullopt, oddOnly); }, items); },
            {1, 3}, 3s},
        {"asyncFlatMap", [](World& w, Items items) { return run(w, [](Items i) { return asyncFlatMap(i, twice); }, items); },
            {1, 10, 2, 20, 3, 30}, 6s},
        {"concurrentFlatMap", [](World& w, Items items) {
             return run(w, [](Items i) { return concurrentFlatMap(i, TaskPriority::High, twice); }, items); },
            {1, 10, 2, 20, 3, 30}, 3s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Finishing in reverse order.
        auto ran = row.go(world, Items {{1, 3}, {2, 2}, {3, 1}});
        // Checked first, because result() below would throw if the operation had failed.
        ASSERT_EQ(ran.failedItem(), 0);
        EXPECT_EQ(ran.task.result(), row.values);
        EXPECT_EQ(ran.took, row.took);
    }
}

TEST(SequenceOperations, FailuresTheCallerSees)
{
    World world;
    struct Row {
        const char* name;
        Items items;
        bool group; // concurrentForEach, else concurrentMap
        int failed;
        Duration took;
        int ended;  // operations that ran to their end by the time the call returned
    };
    // In the first row the second item fails at 2s, before the first would at 5s, so one operation
    // has ended. In the third the call waits for the first element until 4s, though the third
    // failed at 0s; those two have ended and the second has not. In the last the second fails at
    // 1s, but the first is awaited until 5s, by when all three have ended.
    const Row rows[] = {
        // In the group the first failure to arrive wins and the others are cancelled.
        {"group: the earlier of two failures in time", {{1, 5, true}, {2, 2, true}, {3, 10}}, true, 2, 2s, 1},
        {"group: one failure among successes", {{1, 1}, {2, 3, true}, {3, 1}}, true, 2, 3s, 3},
        // The map forms report in element order and cancel nothing.
        {"map: the first element's late failure over the third's early one", {{1, 4, true}, {2, 6}, {3, 0, true}}, false, 1, 4s,
            2},
        {"map: a failure after earlier successes waits for them", {{1, 5}, {2, 1, true}, {3, 1}}, false, 2, 5s, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> calls {0};
        std::atomic<int> ends {0};
        // A copy, since the row is const and the counters belong to this pass of the loop.
        Items items = row.items;
        for (Item& item : items) {
            item.calls = &calls;
            item.ends = &ends;
        }
        // Kept outside the branches because the two runs have different types: the group gives no
        // value, the map a vector.
        int failed = 0;
        Duration took {};
        if (row.group) {
            auto ran = run(world, [](Items i) { return concurrentForEach(i, std::nullopt, workVoid); }, items);
            failed = ran.failedItem();
            took = ran.took;
        } else {
            auto ran = run(world, [](Items i) { return concurrentMap(i, std::nullopt, work); }, items);
            failed = ran.failedItem();
            took = ran.took;
        }
        EXPECT_EQ(calls, 3) << "every element started";
        EXPECT_EQ(failed, row.failed);
        EXPECT_EQ(took, row.took);
        EXPECT_EQ(ends, row.ended);
        // The map's later tasks still run to their end after the call failed.
        world.advance(10s);
        // Cancelled group children left their sleep by an exception and never count as ended, so
        // the number stays. In the third row the map's second item ends at 6s, which brings 2 up
        // to 3.
        EXPECT_EQ(ends, row.group ? row.ended : 3);
    }
}

TEST(SequenceOperations, OneAtATimeStopsAtTheFirstFailureAndTakesNoLaterElement)
{
    World world;
    std::atomic<int> calls {0};
    auto ran = run(world, [](std::atomic<int>* c) {
        return asyncMap(Items {{1, 1, false, c}, {2, 1, true, c}, {3, 1, false, c}}, work);
    }, &calls);
    EXPECT_EQ(ran.failedItem(), 2);
    // The second item was started and failed; the third was never called.
    EXPECT_EQ(calls, 2);
    auto each = run(world, [](std::atomic<int>* c) {
        return asyncForEach(Items {{1, 1, true, c}, {2, 1, false, c}}, workVoid);
    }, &calls);
    EXPECT_EQ(each.failedItem(), 1);
    // The counter goes on from the 2 above: only the first item of this run was started, which
    // makes 3.
    EXPECT_EQ(calls, 3);
}

TEST(SequenceOperations, CancellingTheCallerReachesGroupChildrenButNotIndependentTasks)
{
    World world;
    std::atomic<int> cancelled {0};
    std::atomic<int> ends {0};
    auto group = runTask([](std::atomic<int>* c) {
        // The two null pointers skip calls and ends, so that c lands in the cancelled counter.
        return concurrentForEach(Items {{1, 10, false, nullptr, nullptr, c}, {2, 10, false, nullptr, nullptr, c}},
            std::nullopt, workVoid);
    }, &cancelled);
    auto map = runTask([](std::atomic<int>* e) {
        return concurrentMap(Items {{1, 10, false, nullptr, e}, {2, 10, false, nullptr, e}}, std::nullopt, work);
    }, &ends);
    // Brings the operations of both callers into their ten-second sleeps before either caller is
    // cancelled.
    world.advance(1s);
    group.cancel();
    map.cancel();
    // One second is far less than the nine the sleeps have left, so the group can finish in time
    // only if its children are woken by the cancellation.
    world.advanceUntil([&] { return group.isFinished(); }, 1s);
    ASSERT_TRUE(group.isFinished());
    EXPECT_THROW(group.result(), CancellationError);
    EXPECT_EQ(cancelled, 2);
    // The map's tasks sleep on to their own end at 10s, well inside this bound.
    world.advanceUntil([&] { return map.isFinished(); }, 20s);
    ASSERT_TRUE(map.isFinished());
    EXPECT_EQ(map.result(), (std::vector<int> {1, 2})) << "a cancelled caller still receives every value";
    EXPECT_EQ(ends, 2);
}

TEST(SequenceOperations, EmptySequencesReturnAtOnceWithoutCallingTheOperation)
{
    World world;
    std::atomic<int> calls {0};
    EXPECT_EQ(run(world, []() { return concurrentMap(Items {}, std::nullopt, work); }).task.result(), std::vector<int> {});
    // No virtual time may pass when there is nothing to wait for.
    EXPECT_EQ(run(world, []() { return concurrentCompactMap(Items {}, std::nullopt, oddOnly); }).took, 0s);
    EXPECT_EQ(run(world, []() { return concurrentForEach(Items {}, std::nullopt, workVoid); }).failedItem(), 0);
    EXPECT_TRUE(run(world, []() { return asyncFlatMap(Items {}, twice); }).task.result().empty());
    // Nothing present anywhere: an empty array, not a failure.
    auto none = run(world, [](std::atomic<int>* c) {
        // Both values are even, so oddOnly drops each; the count of 2 below shows that the
        // operation did run for them.
        return concurrentCompactMap(Items {{2, 1, false, c}, {4, 1, false, c}}, std::nullopt, oddOnly);
    }, &calls);
    EXPECT_TRUE(none.task.result().empty());
    EXPECT_EQ(calls, 2);
}

TEST(SequenceOperations, TheGivenPriorityReachesEveryTask)
{
    World world;
    auto seen = run(world, []() {
        // run names no priority for the calling task, so the Background that each element reports
        // comes from the argument given here.
        return concurrentMap(std::vector<int> {1, 2}, TaskPriority::Background,
            [](int) -> Async<TaskPriority> { co_return currentPriority(); });
    });
    EXPECT_EQ(seen.task.result(), (std::vector<TaskPriority> {TaskPriority::Background, TaskPriority::Background}));
}

TEST(SequenceOperations, FilterNotAndAsArrayKeepWhatTheyShould)
{
    std::vector<int> numbers{1, 2, 3, 4};
    EXPECT_EQ(filterNot(numbers, [](int) { return false; }), numbers);
    EXPECT_TRUE(filterNot(numbers, [](int) { return true; }).empty());
    std::unordered_set<int> set{1, 2, 3};
    // The result is a set again, not an array: the filter keeps the container's type and drops the
    // elements for which the predicate is true.
    EXPECT_EQ(filterNot(set, [](int v) { return v == 2; }), (std::unordered_set<int>{1, 3}));
    // Only the size is compared, as an unordered set promises no order of its elements.
    EXPECT_EQ(asArray(set).size(), 3u);
}

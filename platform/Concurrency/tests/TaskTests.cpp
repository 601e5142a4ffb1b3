// TaskTests: starting, awaiting, inheriting and cancelling tasks, and sleeping on the virtual clock.
#include "platform/Concurrency/Concurrency.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::dispatch::Queue;
using platform::testing::World;

namespace {

// Starts tasks on a virtual clock and checks when they run, on which actor, at what priority and
// how cancellation reaches them. The helpers are small coroutines that sleep and then give a value
// or fail; the tests pass them, or lambdas, to runTask and then move the world on by a set time or
// until the task is finished. Lambda bodies write what they observe into a struct on the test's
// stack through a pointer, so the test must see the task finished before it reads the struct.
Async<int> addAfter(int base, platform::dispatch::Duration delay)
{
    co_await sleep(delay);
    co_return base + 1;
}

Async<int> failAfter(platform::dispatch::Duration delay)
{
    co_await sleep(delay);
    throw std::runtime_error("no answer");
}

// Awaits the two additions one after the other, so the delays add up to 20ms: 40 becomes 41, then
// 42, and the result is 84.
Async<int> twiceTheAnswer(int base)
{
    int first = co_await addAfter(base, 10ms);
    int second = co_await addAfter(first, 10ms);
    co_return second * 2;
}

} // namespace

TEST(Task, RunsOnTheMainActorAndGivesItsValueOrError)
{
    World world;
    auto answer = runTask(twiceTheAnswer, 40);
    auto failure = runTask(failAfter, 5ms);
    EXPECT_FALSE(answer.isFinished()) << "a task starts as a job, never inside the call";
    // One millisecond short of the 20 that the answer needs, but past the failure's 5.
    world.advance(19ms);
    EXPECT_FALSE(answer.isFinished());
    EXPECT_TRUE(failure.isFinished());
    EXPECT_THROW(failure.result(), std::runtime_error);
    world.advance(1ms);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result(), 84);
}

TEST(Task, AwaitingATaskDoesNotPassCancellationOn)
{
    struct Seen {
        // Starts as the opposite of what is expected, so a body that never got this far fails the
        // test.
        bool innerCancelled = true;
        int value = 0;
    };
    World world;
    Seen seen;
    // The pointer is a parameter rather than a capture: a coroutine copies its parameters into its
    // own frame, whereas captures stay in the closure object.
    auto outer = runTask(
        [](Seen* seen) -> Async<void> {
            auto inner = runTask(addAfter, 1, 100ms);
            seen->value = co_await inner;
            seen->innerCancelled = inner.isCancelled();
        },
        &seen);
    // Brings the outer task to its wait for the inner one, so the cancellation arrives in the
    // middle of that await.
    world.runUntilIdle();
    outer.cancel();
    // The inner sleep runs its full 100ms and gives 1 + 1 = 2; the cancelled outer task still
    // receives it.
    world.advance(100ms);
    ASSERT_TRUE(outer.isFinished());
    EXPECT_EQ(seen.value, 2);
    EXPECT_FALSE(seen.innerCancelled);
}

TEST(Task, InheritanceOfActorPriorityAndCancellation)
{
    struct Seen {
        // Each field starts with a value other than the expected one, so a child that did not run
        // cannot pass for a correct one.
        bool unstructuredOnMain = false;
        TaskPriority unstructuredPriority = TaskPriority::Medium;
        bool unstructuredCancelled = true;
        bool detachedOnMain = true;
        TaskPriority detachedPriority = TaskPriority::High;
    };
    World world;
    Seen seen;
    // Started from a cancelled task of high priority on the main actor.
    auto starter = runTask(
        TaskPriority::High,
        [](Seen* seen) -> Async<void> {
            // Takes the actor and the priority from the task that starts it, but not the
            // cancellation.
            Task<void> unstructured = runTask(
                [](Seen* seen) -> Async<void> {
                    seen->unstructuredOnMain = Queue::main()->isCurrent() && MainActor::isCurrent();
                    seen->unstructuredPriority = currentPriority();
                    seen->unstructuredCancelled = isCancelled();
                    co_return;
                },
                seen);
            // Takes neither the actor nor the priority: it runs off the main actor at Medium
            // although its starter has High.
            Task<void> detached = runDetached(
                [](Seen* seen) -> Async<void> {
                    seen->detachedOnMain = MainActor::isCurrent();
                    seen->detachedPriority = currentPriority();
                    co_return;
                },
                seen);
            co_await unstructured;
            co_await detached;
        },
        &seen);
    starter.cancel();  // Before its first job: its children must not inherit that.
    // The detached task runs off the main actor, so the wait is for the starter, which awaits both
    // children before it ends.
    world.runUntil([&] { return starter.isFinished(); });
    EXPECT_TRUE(seen.unstructuredOnMain);
    EXPECT_EQ(seen.unstructuredPriority, TaskPriority::High);
    EXPECT_FALSE(seen.unstructuredCancelled);
    EXPECT_FALSE(seen.detachedOnMain);
    EXPECT_EQ(seen.detachedPriority, TaskPriority::Medium);
}

TEST(Task, CancellationHandlerRunsAtOnceOnAnAlreadyCancelledTask)
{
    struct Log {
        std::vector<std::string> entries;
    };
    World world;
    Log log;
    auto task = runTask(
        [](Log* log) -> Async<void> {
            co_await withTaskCancellationHandler(
                [](Log* log) -> Async<void> {
                    log->entries.push_back("operation");
                    co_return;
                },
                [log] { log->entries.push_back("handler"); }, log);
        },
        &log);
    task.cancel();  // Before the task's first job runs.
    world.runUntilIdle();
    // The handler comes first because the task was cancelled before it registered one; the
    // operation still runs, as cancellation by itself stops nothing.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"handler", "operation"}));
}

TEST(Task, CancellationHandlerRunsOnTheCancellingThreadOnce)
{
    struct Seen {
        std::atomic<int> handlerRuns{0};
        std::atomic<bool> onCancellingThread{false};
        // Written by the cancelling thread before it calls cancel(), so the handler finds it set.
        std::thread::id cancellingThread;
    };
    World world;
    Seen seen;
    auto task = runTask(
        [](Seen* seen) -> Async<void> {
            co_await withTaskCancellationHandler(
                [](Seen*) -> Async<void> { co_await sleep(1s); },
                [seen] {
                    ++seen->handlerRuns;
                    seen->onCancellingThread = std::this_thread::get_id() == seen->cancellingThread;
                },
                seen);
        },
        &seen);
    // Lets the task register its handler and fall asleep; otherwise the handler would run later,
    // when the task registers it, and not on the cancelling thread.
    world.runUntilIdle();
    std::thread canceller([&] {
        seen.cancellingThread = std::this_thread::get_id();
        // Called twice in a row to show that the second call does not run the handler again.
        task.cancel();
        task.cancel();
    });
    canceller.join();
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_THROW(task.result(), CancellationError) << "the sleep inside is woken by the cancellation";
    EXPECT_EQ(seen.handlerRuns, 1);
    EXPECT_TRUE(seen.onCancellingThread);
}

TEST(Task, SleepEndsAtItsDeadlineOrThrowsWhenCancelled)
{
    struct Row {
        const char* name;
        bool cancelBefore;
        bool cancelDuring;
        // Virtual time from the start to the end of the sleep: the whole 250ms, nothing if the
        // task was already cancelled, or the 100ms that had passed when the cancellation came.
        platform::dispatch::Duration finishedAfter;
    };
    const Row rows[] = {
        {"not cancelled", false, false, 250ms},
        {"cancelled before it sleeps", true, false, 0ms},
        {"cancelled while it sleeps", false, true, 100ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        platform::dispatch::TimePoint start = world.now();
        platform::dispatch::TimePoint ended{};
        auto task = runTask(
            [](platform::dispatch::TimePoint* ended) -> Async<void> {
                try {
                    co_await sleep(250ms);
                } catch (const CancellationError&) {
                    *ended = platform::dispatch::MonotonicClock::now();
                    throw;
                }
                *ended = platform::dispatch::MonotonicClock::now();
            },
            &ended);
        if (row.cancelBefore)
            task.cancel();
        world.advance(100ms);
        if (row.cancelDuring) {
            task.cancel();
            // Runs the woken task while the clock still stands at 100ms, so that this is the time
            // its catch block records.
            world.runUntilIdle();
        }
        // Makes 300ms in all, past the 250ms deadline of the row that is not cancelled.
        world.advance(200ms);
        ASSERT_TRUE(task.isFinished());
        if (row.cancelBefore || row.cancelDuring)
            EXPECT_THROW(task.result(), CancellationError);
        else
            EXPECT_NO_THROW(task.result());
        // Compares the time the task noted itself, since by now the clock has moved beyond the end
        // of the sleep.
        EXPECT_EQ(ended - start, row.finishedAfter);
    }
}

TEST(Task, CalleeThatHopsAwayReturnsToTheCallersActor)
{
    struct Seen {
        bool calleeOffMain = false;
        bool callerBackOnMain = false;
    };
    World world;
    Seen seen;
    auto task = runTask(
        [](Seen* seen) -> Async<void> {
            co_await [](Seen* seen) -> Async<void> {
                // Leaves the main actor inside the callee and does not hop back; the return to the
                // caller's actor must come from the await itself.
                co_await hopToGlobal();
                seen->calleeOffMain = !Queue::main()->isCurrent() && !MainActor::isCurrent();
            }(seen);
            seen->callerBackOnMain = Queue::main()->isCurrent() && MainActor::isCurrent();
        },
        &seen);
    world.runUntil([&] { return task.isFinished(); });
    EXPECT_TRUE(seen.calleeOffMain);
    EXPECT_TRUE(seen.callerBackOnMain);
}

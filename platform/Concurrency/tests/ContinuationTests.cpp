// ContinuationTests: checked continuations resumed from other threads, with values or errors, exactly once.
#include "platform/Concurrency/Concurrency.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace platform::concurrency;
using platform::dispatch::Queue;
using platform::testing::World;

namespace {

// A callback interface as outside code has it: the answer comes on a thread of its own.
void answerOnAThreadOfItsOwn(int value, bool fail, std::function<void(int, bool)> reply)
{
    // Captures by copy, since the detached thread may run after this call has returned and its
    // parameters are gone.
    std::thread([=] { reply(value, fail); }).detach();
}

// Turns the callback into something to await: the reply holds a copy of the continuation, which
// keeps it at hand until the other thread answers with either a value or an error.
Async<int> readValue(int value, bool fail)
{
    co_return co_await withCheckedContinuation<int>([value, fail](CheckedContinuation<int> continuation) {
        answerOnAThreadOfItsOwn(value, fail, [continuation](int answer, bool failed) {
            if (failed)
                continuation.resumeThrowing(std::runtime_error("read failed"));
            else
                continuation.resume(answer);
        });
    });
}

} // namespace

TEST(CheckedContinuation, ResumedFromAnotherThreadTheTaskGoesOnOnItsActor)
{
    struct Row {
        const char* name;
        bool fail;
    };
    for (const Row& row : {Row{"value", false}, Row{"error", true}}) {
        SCOPED_TRACE(row.name);
        World world;
        // Set on both the value path and the error path below; it starts false, so a path that
        // never comes back on the main queue fails the test.
        bool resumedOnMain = false;
        auto task = runTask(
            [](bool fail, bool* resumedOnMain) -> Async<int> {
                int value = 0;
                try {
                    value = co_await readValue(5, fail);
                } catch (...) {
                    *resumedOnMain = Queue::main()->isCurrent();
                    throw;
                }
                *resumedOnMain = Queue::main()->isCurrent();
                co_return value;
            },
            row.fail, &resumedOnMain);
        // The answer comes from a real thread that the virtual clock does not govern, so the wait
        // is for the task itself, not for an idle world.
        world.runUntil([&] { return task.isFinished(); });
        if (row.fail)
            EXPECT_THROW(task.result(), std::runtime_error);
        else
            EXPECT_EQ(task.result(), 5);
        EXPECT_TRUE(resumedOnMain);
    }
}

TEST(CheckedContinuation, ResumedInsideItsStartCall)
{
    World world;
    auto task = runTask([]() -> Async<int> {
        // Resumes before the start callback has returned; the 9 must be kept for the co_await that
        // is still being set up.
        co_return co_await withCheckedContinuation<int>([](CheckedContinuation<int> continuation) { continuation.resume(9); });
    });
    world.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result(), 9);
}

TEST(CheckedContinuationDeathTest, ASecondResumeStopsTheProcess)
{
    // In this style the child process runs the test binary afresh up to the statement, instead of
    // going on from a bare fork, in which other threads would be missing.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            auto task = runTask([]() -> Async<void> {
                co_await withCheckedContinuation<void>([](CheckedContinuation<void> continuation) {
                    // The first resume is the legitimate one; the death must come from the second,
                    // as the expected message tells.
                    continuation.resume();
                    continuation.resume();
                });
            });
            world.runUntilIdle();
        },
        "resumed more than once");
}

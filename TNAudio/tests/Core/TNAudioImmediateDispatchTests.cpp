// TNAudioImmediateDispatchTests: inline on the queue itself (and queues targeting it), submitted otherwise; errors on both paths.
#include "TNAudioImmediateDispatch.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using platform::dispatch::Queue;
using platform::testing::World;

TEST(ImmediateDispatch, SyncImmedRunsInlineOnTheQueueAndWaitsForItElsewhere)
{
    World world;
    // On the main thread, the main queue is the caller's own: inline, no deadlock.
    EXPECT_EQ(syncImmed(Queue::main(), [] { return 7; }), 7);

    auto queue = Queue::createSerial("tn.test.sync");
    bool inlineOnQueue = false;
    queue->sync([&] { inlineOnQueue = syncImmed(queue, [] { return Queue::current(); }) == queue; });
    EXPECT_TRUE(inlineOnQueue);

    // From a background thread, the main queue's block waits for the pump.
    std::atomic<bool> ranOnMain{false};
    std::thread background([&] { ranOnMain = syncImmed(Queue::main(), [] { return Queue::main()->isCurrent(); }); });
    world.runUntil([&] { return ranOnMain.load(); });
    background.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(ImmediateDispatch, ErrorsReachTheCallerOnBothPaths)
{
    World world;
    auto queue = Queue::createSerial("tn.test.errors");
    EXPECT_THROW(syncImmed(queue, []() -> int { throw std::runtime_error("submitted"); }), std::runtime_error);
    bool caughtInline = false;
    queue->sync([&] {
        try {
            syncImmed(queue, [] { throw std::runtime_error("inline"); });
        } catch (const std::runtime_error&) {
            caughtInline = true;
        }
    });
    EXPECT_TRUE(caughtInline);
}

TEST(ImmediateDispatch, AQueueTargetingTheMarkedQueueCountsAsIt)
{
    World world;
    auto target = Queue::createSerial("tn.test.target");
    auto inner = Queue::createSerial("tn.test.inner", platform::dispatch::QoS::Default, target);
    syncImmed(target, [] { });  // Marks the target.
    bool ranInline = false;
    inner->sync([&] {
        bool before = true;
        asyncImmed(target, [&] { ranInline = before; });
        before = false;
    });
    EXPECT_TRUE(ranInline) << "asyncImmed ran before it returned";
}

TEST(ImmediateDispatch, AsyncImmedFromElsewhereReturnsFirst)
{
    World world;
    std::atomic<bool> ran{false};
    bool returnedFirst = false;
    // The main queue runs only when the test pumps it, so the order is certain.
    std::thread([&] {
        asyncImmed(Queue::main(), [&] { ran = true; });
        returnedFirst = !ran;
    }).join();
    world.runUntilIdle();
    EXPECT_TRUE(returnedFirst);
    EXPECT_TRUE(ran);
}

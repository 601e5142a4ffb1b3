// MainQueueTests: synchronous runs on the main queue, from the main thread and from others; the VoiceOver switch.
#include "MWDispatchSyncOnMainQueue.h"
#include "MWVoiceOver.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using platform::dispatch::Queue;
using platform::testing::World;

// Checks that MWDispatchSyncOnMainQueue runs its block in place on the main thread, and from
// another thread queues it behind earlier work and waits. A last test flips the VoiceOver switch.
TEST(DispatchSyncOnMainQueue, OnTheMainThreadRunsAtOnce)
{
    World world;
    bool queuedRan = false;
    Queue::main()->async([&] { queuedRan = true; });
    bool ran = false;
    MWDispatchSyncOnMainQueue([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(queuedRan);
    // The queued block writes to a local by reference, so it is run before that local goes out of
    // scope.
    world.runUntilIdle();
}

TEST(DispatchSyncOnMainQueue, FromAnotherThreadRunsOnMainAfterWhatWasQueuedAndWaits)
{
    World world;
    std::vector<std::string> order;
    Queue::main()->async([&] { order.push_back("queued before"); });
    std::atomic<bool> returned = false;
    bool ranOnMain = false;
    auto worker = Queue::createSerial("marrow.sync-test");
    worker->async([&] {
        MWDispatchSyncOnMainQueue([&] {
            ranOnMain = platform::dispatch::isMainThread();
            order.push_back("block");
        });
        returned = true;
    });
    // The worker is blocked until the main queue runs its block, so this thread must keep the
    // queue turning; simply waiting here would deadlock.
    world.runUntil([&] { return returned.load(); });
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<std::string>{"queued before", "block"}));
    // The flag is set inside the worker's block, before that block has returned. The empty sync
    // waits for its end, because it refers to locals of this test.
    worker->sync([] { });
}

TEST(VoiceOver, FollowsItsSwitch)
{
    EXPECT_FALSE(MWIsVoiceOverActive());
    MWSetVoiceOverActive(true);
    EXPECT_TRUE(MWIsVoiceOverActive());
    MWSetVoiceOverActive(false);
    EXPECT_FALSE(MWIsVoiceOverActive());
}

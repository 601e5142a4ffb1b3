// TNAudioTapQueuePoolTests: new queues by name, reuse only after five idle seconds and the queue's own drain, oldest first, main-queue delivery in order.
#include "TNAudioTapQueuePool.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Semaphore.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/UUID.h"

using namespace std::chrono_literals;
using platform::testing::World;

TEST(TapQueuePool, NewQueuesAreNamedAndDistinct)
{
    World world;
    auto first = takeTapQueue();
    auto second = takeTapQueue();
    ASSERT_NE(first, second);
    for (const auto& queue : {first, second}) {
        std::string name = queue->name().value_or("");
        // rfind with position 0 tests for a prefix only. The prefix has nine characters, so
        // substr(9) is the identifier alone; writing the parsed UUID out again proves that it was
        // already in its standard form.
        ASSERT_EQ(name.rfind("TapQueue:", 0), 0u) << name;
        auto uuid = platform::foundation::UUID::fromString(name.substr(9));
        ASSERT_TRUE(uuid) << name;
        EXPECT_EQ(uuid->uuidString(), name.substr(9)) << "upper-case, grouped 8-4-4-4-12";
    }
    EXPECT_NE(first->name(), second->name());
    // The queues are cancelled and not handed back, so they do not turn up in the pool for a later
    // test.
    first->cancel();
    second->cancel();
}

TEST(TapQueuePool, AQueueHandedBackIsReusedOnlyAfterFiveSeconds)
{
    World world;
    auto queue = takeTapQueue();
    HDXDispatchQueuePush(queue);
    HDXDispatchQueuePush(queue);
    // One millisecond short of five seconds the pool must still make a new queue. The next
    // millisecond completes the wait, and the same queue comes back.
    world.advance(4999ms);
    auto meanwhile = takeTapQueue();
    EXPECT_NE(meanwhile, queue);
    world.advance(1ms);
    EXPECT_EQ(takeTapQueue(), queue);
    EXPECT_NE(takeTapQueue(), queue) << "handed back twice, pooled once";
    queue->cancel();
    meanwhile->cancel();
}

TEST(TapQueuePool, AQueueHandedBackJoinsOnlyOnceWhatWasQueuedOnItRan)
{
    World world;
    auto queue = takeTapQueue();
    // The block waits on this local by reference, so the gate has to be signalled and the block
    // finished before the test returns.
    platform::dispatch::Semaphore gate;
    queue->dispatchAsync([&gate] { gate.wait(); }); // the tap's last cycle, still running
    HDXDispatchQueuePush(queue);
    world.advance(6s);
    auto meanwhile = takeTapQueue();
    EXPECT_NE(meanwhile, queue) << "five seconds passed, but its own blocks had not";
    gate.signal();
    // Once the gate is open the world must run the remaining work, since the queue joins the pool
    // only behind its own blocks.
    world.runUntilIdle();
    EXPECT_EQ(takeTapQueue(), queue);
    queue->cancel();
    meanwhile->cancel();
}

TEST(TapQueuePool, TheQueueHandedBackFirstIsTakenFirst)
{
    World world;
    auto first = takeTapQueue();
    auto second = takeTapQueue();
    HDXDispatchQueuePush(first);
    // The hand-backs are 1 ms apart, so the queues become free at 5000 ms and 5001 ms. The clock
    // then stands at 5001 ms, where both are free and only their order decides.
    world.advance(1ms);
    HDXDispatchQueuePush(second);
    world.advance(5s);
    EXPECT_EQ(takeTapQueue(), first);
    EXPECT_EQ(takeTapQueue(), second);
    first->cancel();
    second->cancel();
}

TEST(TapQueuePool, DispatchToMainDeliversOnTheMainThreadInOrder)
{
    World world;
    platform::combine::PassthroughSubject<int> subject;
    std::vector<int> received;
    bool allOnMain = true;
    auto token = dispatchToMain(subject.publisher()).sink([&](const int& value) {
        allOnMain = allOnMain && platform::dispatch::Queue::main()->isCurrent();
        received.push_back(value);
    });
    // The sender is joined before the main queue is pumped, so all 50 values are waiting by then.
    // The sink runs during the pump on this thread, which is why received needs no lock.
    std::thread([&] {
        for (int i = 0; i < 50; ++i)
            subject.send(i);
    }).join();
    world.runUntilIdle();
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i)
        expected.push_back(i);
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(allOnMain);
}

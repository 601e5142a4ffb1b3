// AsyncStreamTests: values from other threads in order, the end with or without an error, and the consumer's cancellation.
#include "platform/Concurrency/Concurrency.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::concurrency;
using platform::testing::World;

namespace {

// Drives a stream from both ends: a task reads values with next(), while the test, or a thread it
// starts, feeds the continuation that makeStream returned beside the stream. collect, the consumer
// in two of the tests, takes over the stream and gathers values until next() gives an empty
// optional, so its result shows both the order of the values and that the stream ended. The
// termination handler counts how often the stream ends, whether by finish, cancellation or
// destruction.
Async<std::vector<int>> collect(AsyncStream<int> stream)
{
    std::vector<int> values;
    for (;;) {
        std::optional<int> value = co_await stream.next();
        if (!value)
            break;
        values.push_back(*value);
    }
    co_return values;
}

} // namespace

TEST(AsyncStream, ValuesFromAnotherThreadArriveInOrderUntilFinished)
{
    World world;
    auto [stream, continuation] = makeStream<int>();
    // Atomic because the handler may run on the producer's thread, which calls finish().
    std::atomic<int> terminations{0};
    continuation.onTermination([&] { ++terminations; });
    auto consumer = runTask(collect, std::move(stream));
    // The init-capture gives the thread its own copy, leaving the test's continuation usable for
    // the late yield below.
    std::thread producer([continuation = continuation] {
        for (int i = 1; i <= 100; ++i)
            continuation.yield(i);
        continuation.finish();
    });
    producer.join();
    world.runUntil([&] { return consumer.isFinished(); });
    std::vector<int> expected;
    for (int i = 1; i <= 100; ++i)
        expected.push_back(i);
    EXPECT_EQ(consumer.result(), expected);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(continuation.yield(101)) << "a finished stream drops later values";
}

TEST(AsyncStream, AnErrorComesAfterTheBufferedValues)
{
    World world;
    auto [stream, continuation] = makeStream<int>();
    continuation.yield(1);
    continuation.finish(std::make_exception_ptr(std::runtime_error("source failed")));
    std::vector<int> seenValues;
    auto consumer = runTask(
        [](AsyncStream<int> stream, std::vector<int>* seen) -> Async<void> {
            for (;;) {
                // The first call gives 1; the next one throws the error passed to finish, so the
                // empty-value branch is not what ends this loop.
                std::optional<int> value = co_await stream.next();
                if (!value)
                    co_return;
                seen->push_back(*value);
            }
        },
        std::move(stream), &seenValues);
    world.runUntilIdle();
    EXPECT_THROW(consumer.result(), std::runtime_error);
    EXPECT_EQ(seenValues, std::vector<int>{1});
}

TEST(AsyncStream, CancellingTheConsumerEndsTheStream)
{
    World world;
    auto [stream, continuation] = makeStream<int>();
    std::atomic<int> terminations{0};
    continuation.onTermination([&] { ++terminations; });
    auto consumer = runTask(collect, std::move(stream));
    continuation.yield(1);
    // Lets collect take the 1 and wait in next() for a second value before it is cancelled.
    world.runUntilIdle();
    EXPECT_FALSE(consumer.isFinished());
    consumer.cancel();
    world.runUntilIdle();
    ASSERT_TRUE(consumer.isFinished());
    // Cancellation shows up in next() as an empty optional, not as an exception, so collect still
    // returns the value it already had.
    EXPECT_EQ(consumer.result(), std::vector<int>{1});
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(continuation.yield(2));
}

TEST(AsyncStream, DroppingTheStreamTerminatesIt)
{
    World world;
    std::atomic<int> terminations{0};
    {
        // Neither half calls finish; leaving the scope is what must end the stream.
        auto [stream, continuation] = makeStream<int>();
        continuation.onTermination([&] { ++terminations; });
    }
    EXPECT_EQ(terminations, 1);
}

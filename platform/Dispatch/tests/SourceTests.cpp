// SourceTests: descriptor readiness and signals reaching their handlers on a queue.
#include "platform/Dispatch/Source.h"

#include <atomic>
#include <csignal>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

TEST(Source, ReadReadinessRunsTheHandlerWithTheBytesAvailable)
{
    World world;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto queue = Queue::createSerial("test.reader");
    std::atomic<int> calls{0};
    std::atomic<uint64_t> available{0};
    std::string received;
    std::shared_ptr<Source> source;
    source = Source::createRead(fds[0], queue, [&] {
        available = source->data();
        char buffer[64];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        received.append(buffer, size_t(std::max<ssize_t>(got, 0)));
        ++calls;
    });
    std::atomic<bool> cancelled{false};
    source->setCancelHandler([&] { cancelled = true; });
    ASSERT_EQ(write(fds[1], "hello", 5), 5);
    world.runUntil([&] { return calls.load() == 1; });
    EXPECT_EQ(available.load(), 5u);
    EXPECT_EQ(received, "hello");

    source->cancel();
    world.runUntil([&] { return cancelled.load(); });
    ASSERT_EQ(write(fds[1], "more", 4), 4);
    world.advance(10ms);
    EXPECT_EQ(calls.load(), 1);
    close(fds[0]);
    close(fds[1]);
}

TEST(SourceDeathTest, IgnoredSignalStillReachesItsSource)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            blockSignalsForSources({SIGHUP});
            signal(SIGHUP, SIG_IGN);
            World world;
            std::atomic<uint64_t> received{0};
            std::shared_ptr<Source> source;
            source = Source::createSignal(SIGHUP, Queue::main(), [&] { received += source->data(); });
            kill(getpid(), SIGHUP);
            world.runUntil([&] { return received.load() > 0; });
            _exit(received.load() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SourceDeathTest, BlockingSignalsAfterThreadsStartStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            Queue::createSerial("test.early")->async([] {});
            world.runUntilIdle();
            blockSignalsForSources({SIGUSR1});
        },
        "blocked before any thread starts");
}

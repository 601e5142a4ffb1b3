// SourceTests: descriptor readiness and signals reaching their handlers on a queue.
#include "platform/Dispatch/Source.h"

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::dispatch;
using platform::testing::World;

// Five bytes go through a pipe and the handler must see data() report 5 before it reads them.
// After the cancel, four more bytes are left unread in the pipe and must not bring the handler
// back.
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
    // The handler captures this variable by reference and calls data() through it, so the
    // assignment has to finish before anything is written to the pipe.
    source = Source::createRead(fds[0], queue, [&] {
        available = source->data();
        char buffer[64];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        // A failed read gives -1, which as a size_t would be a huge length; clamping it to 0
        // appends nothing.
        received.append(buffer, size_t(std::max<ssize_t>(got, 0)));
        // Counted last: the test waits on this atomic before it looks at the plain string, so the
        // append must already be done.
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

// A read source without a queue is served by the event thread that saw it ready; its cancel handler (which
// closes the descriptor, as a port's does) must never run while the handler may still read.
TEST(Source, WithoutAQueueTheEventThreadRunsTheHandlerAndTheCancelHandlerFollowsIt)
{
    enum class CancelFrom { idle, theHandler, anotherThreadWhileTheHandlerRuns };
    struct Row {
        const char* name;
        CancelFrom from;
    };
    const Row rows[] = {
        {"cancelled while idle", CancelFrom::idle},
        {"cancelled inside the handler", CancelFrom::theHandler},
        {"cancelled from another thread while the handler runs", CancelFrom::anotherThreadWhileTheHandlerRuns},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::atomic<int> calls{0};
        std::atomic<bool> inHandler{false};
        std::atomic<bool> cancelReturned{false};
        std::atomic<bool> handlerDone{false};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> cancelledBeforeTheHandlerEnded{false};
        std::atomic<bool> cancelHandlerAfterTheHandler{false};
        std::string threadName;
        // Starts true so that the check below fails unless the handler really ran and found no
        // current queue.
        bool onAQueue = true;
        std::shared_ptr<Source> source;
        source = Source::createReadOnEventThread(fds[0], [&] {
            threadName = currentThreadName();
            onAQueue = Queue::current() != nullptr;
            char buffer[64];
            if (read(fds[0], buffer, sizeof buffer) > 0)
                ++calls;
            // The handler is still on the stack here, so the cancel handler has to be held back
            // until it returns.
            if (row.from == CancelFrom::theHandler)
                source->cancel();
            // Keeps the handler running until cancel() has returned on the test's thread. A
            // cancel() that waited for the handler to end would hang here, as each side would wait
            // for the other.
            if (row.from == CancelFrom::anotherThreadWhileTheHandlerRuns) {
                inHandler = true;
                while (!cancelReturned.load())
                    std::this_thread::yield();
            }
            // Sampled as the handler's last act but one: a cancel handler that ran too early has
            // already set the flag, and the row fails.
            cancelledBeforeTheHandlerEnded = cancelled.load();
            handlerDone = true;
        });
        source->setCancelHandler([&] {
            cancelHandlerAfterTheHandler = handlerDone.load();
            cancelled = true;
        });
        if (row.from == CancelFrom::idle) {
            // With no handler running, the cancel handler is expected to have run by the time
            // cancel() returns, so nothing is waited for.
            source->cancel();
            EXPECT_TRUE(cancelled.load());
        } else {
            ASSERT_EQ(write(fds[1], "hello", 5), 5);
            if (row.from == CancelFrom::anotherThreadWhileTheHandlerRuns) {
                world.runUntil([&] { return inHandler.load(); });
                source->cancel();
                cancelReturned = true;
            }
            world.runUntil([&] { return cancelled.load(); });
            EXPECT_EQ(threadName, "dispatch.events");
            EXPECT_FALSE(onAQueue);
            EXPECT_FALSE(cancelledBeforeTheHandlerEnded.load());
            EXPECT_TRUE(cancelHandlerAfterTheHandler.load());
        }
        // 0 for the idle row, which never wrote before cancelling, and 1 for the others; the
        // unread "more" must not raise it.
        const int before = calls.load();
        ASSERT_EQ(write(fds[1], "more", 4), 4);
        world.advance(10ms);
        EXPECT_EQ(calls.load(), before);
        close(fds[0]);
        close(fds[1]);
    }
}

TEST(SourceDeathTest, IgnoredSignalStillReachesItsSource)
{
    // In this style the child process runs the test binary afresh, so it can block signals before
    // it has started threads, and the changed SIGHUP disposition stays out of the parent.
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

// Running work on a serial queue first gets a thread started; blocking signals after that must end
// the process with a message matching the text below.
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

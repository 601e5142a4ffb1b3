// MachSendSourceTests: a port's death reaching its source's queue, cancellation, refusals, and no thread per watch.
#include "platform/Mach/MachSendSource.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::mach;
using platform::dispatch::Queue;
using platform::testing::World;

namespace {

// Drives dead-name sources from a port's death to their handlers. A watched port is a receive
// right with a send right under the same name; the name goes to createDeadName with a serial
// queue, the handlers are set, and resume starts delivery. Dropping the receive right is the
// death. Handlers run apart from the test body, so they report through atomics, and the World is
// run until a condition holds or until nothing is left to do before those are read.
PortName makeReceiveWithSend()
{
    PortName name = MACH_PORT_NULL;
    EXPECT_EQ(allocate(Right::Receive, &name), KERN_SUCCESS);
    EXPECT_EQ(insertRight(name, name, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
    return name;
}

// The kernel lists one entry per live thread of the process in this directory, so the distance is
// the thread count. Walking uses the iterator up, so each call opens a new one.
size_t threadCount()
{
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return size_t(std::distance(begin(tasks), end(tasks)));
}

} // namespace

TEST(MachSendSource, DeathRunsTheEventHandlerOnceOnItsQueueAndCancelRunsTheCancelHandler)
{
    World world;
    PortName port = makeReceiveWithSend();
    auto queue = Queue::createSerial("test.deaths");
    KernReturn status = KERN_FAILURE;
    auto source = MachSendSource::createDeadName(port, queue, &status);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(status, KERN_SUCCESS);
    std::atomic<int> events {0};
    std::atomic<bool> onQueue {false};
    std::atomic<bool> cancelled {false};
    source->setEventHandler([&] {
        // Written before events goes up, so once the test sees one event this already has its
        // final value.
        onQueue = queue->isCurrent();
        ++events;
    });
    source->setCancelHandler([&] { cancelled = true; });
    source->resume();
    world.runUntilIdle();
    EXPECT_EQ(events.load(), 0) << "nothing happens while the port lives";

    // The receive right's only reference goes, which kills the port; the send right under the same
    // name becomes a dead name.
    ASSERT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
    world.runUntil([&] { return events.load() == 1; });
    EXPECT_TRUE(onQueue.load());
    source->cancel();
    world.runUntil([&] { return cancelled.load(); });
    EXPECT_EQ(events.load(), 1);
    uint32_t type = 0;
    ASSERT_EQ(typeOf(port, &type), KERN_SUCCESS);
    EXPECT_EQ(type, MACH_PORT_TYPE_DEAD_NAME) << "the notification's own reference was given back";
    EXPECT_EQ(deallocate(port), KERN_SUCCESS);
}

// Both rows kill the port while the source is still inactive and differ only in whether cancel
// comes before resume.
TEST(MachSendSource, DeathBeforeResumeArrivesAtResumeAndNeverAfterCancel)
{
    World world;
    auto queue = Queue::createSerial("test.deaths");
    struct Row {
        const char* name;
        bool cancelFirst;
        int expected;
    };
    const Row rows[] = {
        {"resumed after the death: the event comes then", false, 1},
        {"cancelled before resuming: no event, only the cancel handler", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PortName port = makeReceiveWithSend();
        auto source = MachSendSource::createDeadName(port, queue);
        ASSERT_NE(source, nullptr);
        std::atomic<int> events {0};
        std::atomic<bool> cancelled {false};
        source->setEventHandler([&] { ++events; });
        source->setCancelHandler([&] { cancelled = true; });
        ASSERT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
        world.runUntilIdle();
        EXPECT_EQ(events.load(), 0) << "an inactive source delivers nothing";
        if (row.cancelFirst)
            source->cancel();
        source->resume();
        world.runUntilIdle();
        EXPECT_EQ(events.load(), row.expected);
        // For the cancelFirst row this is a second cancel, which must do no harm.
        source->cancel();
        world.runUntil([&] { return cancelled.load(); });
        (void)deallocate(port);
    }
}

TEST(MachSendSource, ANameWithoutASendRightCannotBeWatched)
{
    World world;
    PortName receiveOnly = MACH_PORT_NULL;
    ASSERT_EQ(allocate(Right::Receive, &receiveOnly), KERN_SUCCESS);
    struct Row {
        const char* name;
        PortName port;
        KernReturn expected;
    };
    const Row rows[] = {
        {"a receive right alone", receiveOnly, KERN_INVALID_RIGHT},
        {"a name that denotes nothing", 0x7ffff00u, KERN_INVALID_NAME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as success, so the expected error can only have been written by the call.
        KernReturn status = KERN_SUCCESS;
        EXPECT_EQ(MachSendSource::createDeadName(row.port, Queue::createSerial("test.refused"), &status), nullptr);
        EXPECT_EQ(status, row.expected);
    }
    EXPECT_EQ(modRefs(receiveOnly, Right::Receive, -1), KERN_SUCCESS);
}

TEST(MachSendSource, WatchesShareOneThread)
{
    World world;
    auto queue = Queue::createSerial("test.deaths");
    std::vector<PortName> ports;
    std::vector<std::shared_ptr<MachSendSource>> sources;
    std::atomic<int> events {0};
    // An ASSERT that fails in here leaves the lambda, not the test. The source is also stored in
    // the vector, so it lives on after the lambda returns.
    auto watchOneMore = [&] {
        ports.push_back(makeReceiveWithSend());
        auto source = MachSendSource::createDeadName(ports.back(), queue);
        ASSERT_NE(source, nullptr);
        source->setEventHandler([&] { ++events; });
        source->resume();
        sources.push_back(source);
    };
    watchOneMore(); // The watcher's own thread starts with the first watch.
    world.runUntilIdle();
    // Counted once the first watch has settled, so threads started for the watcher or the queue
    // are already in the baseline.
    size_t before = threadCount();
    for (int i = 0; i < 31; ++i)
        watchOneMore();
    world.runUntilIdle();
    EXPECT_EQ(threadCount(), before) << "a watch holds no thread while it waits";

    for (PortName port : ports)
        EXPECT_EQ(modRefs(port, Right::Receive, -1), KERN_SUCCESS);
    // The first watch and the 31 of the loop make 32, one event for each port.
    world.runUntil([&] { return events.load() == 32; });
    for (auto& source : sources)
        source->cancel();
    world.runUntilIdle();
    for (PortName port : ports)
        EXPECT_EQ(deallocate(port), KERN_SUCCESS);
}

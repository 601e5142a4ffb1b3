// Semaphores: kept signals, time-outs on the virtual clock, signal-and-wait, and a destroy that wakes its waiter.
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Mach.h"
#include "platform/Mach/RemoteMemoryEntry.h"
#include "platform/Mach/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
namespace mach = platform::mach;

namespace {

// Exercises the semaphore calls, first by port name and then through SemaphoreHandle: the count,
// time-outs, hand-offs between threads, and what a destroy leaves behind. Most tests begin with a
// fresh semaphore from made(), whose count is 0 unless a value is given. Results that a thread
// produces are checked only after that thread is joined. In the two back-and-forth tests both
// sides must run the same number of turns, or one of them is left waiting.
mach::PortName made(int value = 0)
{
    mach::PortName semaphore = mach::MACH_PORT_NULL;
    EXPECT_EQ(mach::semaphoreCreate(&semaphore, mach::SYNC_POLICY_FIFO, value), mach::KERN_SUCCESS);
    return semaphore;
}

// The count goes 1, 0, then a time-out, 2 after the two signals, 1, 0, and a time-out again. The
// two waits that succeed after the first time-out also show that a wait which timed out takes
// nothing from the count.
TEST(SemaphoreTest, SignalsAreKeptForLaterWaits)
{
    mach::PortName semaphore = made(1);
    EXPECT_EQ(mach::semaphoreWait(semaphore, mach::kNoWait), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::semaphoreWait(semaphore, mach::kNoWait), mach::KERN_OPERATION_TIMED_OUT);
    EXPECT_EQ(mach::semaphoreSignal(semaphore), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::semaphoreSignal(semaphore), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::semaphoreWait(semaphore, mach::kNoWait), mach::KERN_SUCCESS);
    // No time-out is given here, so this wait can return only because the second signal was kept
    // as well as the first.
    EXPECT_EQ(mach::semaphoreWait(semaphore), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::semaphoreWait(semaphore, mach::kNoWait), mach::KERN_OPERATION_TIMED_OUT);
    EXPECT_EQ(mach::semaphoreDestroy(semaphore), mach::KERN_SUCCESS);
}

TEST(SemaphoreTest, ATimedWaitEndsAtItsDeadlineOnTheVirtualClock)
{
    platform::testing::World world;
    mach::PortName semaphore = made();
    using platform::dispatch::MonotonicClock;
    // -1 stands for "no result yet": the loop below keeps moving time until the waiter stores
    // something else.
    std::atomic<mach::KernReturn> result {-1};
    std::atomic<int64_t> began {-1};
    std::atomic<int64_t> ended {-1};
    std::thread waiter([&] {
        // Read before the wait begins, as `ended` is read after it returns, so the span between
        // them covers the whole wait.
        began = MonotonicClock::now().time_since_epoch().count();
        result = mach::semaphoreWait(semaphore, 50ms);
        ended = MonotonicClock::now().time_since_epoch().count();
    });
    // The waiter takes its deadline when it starts, so time moves until it is done.
    const auto limit = platform::dispatch::clock_control::realNow() + 30s;
    // Each pass moves virtual time by 1ms, so a 50ms wait needs about 50 passes after it has
    // begun.
    while (result.load() == -1 && platform::dispatch::clock_control::realNow() < limit)
        world.advance(1ms);
    waiter.join();
    // Only a lower bound holds: the loop may move time further between the end of the wait and the
    // reading of `ended`.
    EXPECT_GE(ended.load() - began.load(), std::chrono::nanoseconds(50ms).count());
    EXPECT_EQ(result.load(), mach::KERN_OPERATION_TIMED_OUT);
    EXPECT_EQ(mach::semaphoreDestroy(semaphore), mach::KERN_SUCCESS);
}

// semaphoreWaitSignal signals its second argument and waits on its first. This thread moves first,
// so the partner opens with a plain wait on `ping`. Over 99 turns each semaphore gets 99 signals
// and 99 waits, so neither side is left blocked and both counts end at 0.
TEST(SemaphoreTest, SignalAndWaitPassesTheTurnBackAndForth)
{
    mach::PortName ping = made();
    mach::PortName pong = made();
    std::thread partner([&] {
        if (mach::semaphoreWait(ping) != mach::KERN_SUCCESS)
            return;
        // Starts at 1 because the wait above took the first turn. The 98 passes and the closing
        // signal make the 99 signals that the other side waits for.
        for (int turn = 1; turn < 99; ++turn)
            if (mach::semaphoreWaitSignal(ping, pong) != mach::KERN_SUCCESS)
                return;
        (void)mach::semaphoreSignal(pong);
    });
    for (int turn = 0; turn < 99; ++turn)
        ASSERT_EQ(mach::semaphoreWaitSignal(pong, ping), mach::KERN_SUCCESS) << turn;
    partner.join();
    EXPECT_EQ(mach::semaphoreDestroy(ping), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::semaphoreDestroy(pong), mach::KERN_SUCCESS);
}

// Nothing makes the destroy wait until both threads are blocked, and the outcome is the same
// either way: a thread already waiting is woken, and one that comes late still finds the name,
// kept by the second reference, and gets KERN_TERMINATED.
TEST(SemaphoreTest, DestroyingWakesEveryWaiterWithTerminated)
{
    mach::PortName semaphore = made();
    // A second reference, as the other side of a channel holds one.
    ASSERT_EQ(mach::modRefs(semaphore, mach::Right::Send, 1), mach::KERN_SUCCESS);
    std::atomic<mach::KernReturn> untimed {-1};
    std::atomic<mach::KernReturn> timed {-1};
    std::thread first([&] { untimed = mach::semaphoreWait(semaphore); });
    // An hour is far longer than the test runs, so an early return must come from the destroy and
    // not from the deadline.
    std::thread second([&] { timed = mach::semaphoreWait(semaphore, 3600s); });
    EXPECT_EQ(mach::semaphoreDestroy(semaphore), mach::KERN_SUCCESS);
    first.join();
    second.join();
    EXPECT_EQ(untimed.load(), mach::KERN_TERMINATED);
    EXPECT_EQ(timed.load(), mach::KERN_TERMINATED);
    // The holder of the other reference learns it at every call.
    EXPECT_EQ(mach::semaphoreWait(semaphore, mach::kNoWait), mach::KERN_TERMINATED);
    EXPECT_EQ(mach::semaphoreSignal(semaphore), mach::KERN_TERMINATED);
    // The destroy used up one reference; this gives back the one added by modRefs.
    EXPECT_EQ(mach::deallocate(semaphore), mach::KERN_SUCCESS);
}

// Only failure is asked for, not a particular code, since the names are wrong in different ways.
// The refused destroy must not use up the name's reference either: the page entries are still
// there to deallocate at the end.
TEST(SemaphoreTest, NamesThatAreNoSemaphoreAreRefused)
{
    mach::PortName receive = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::allocate(mach::Right::Receive, &receive), mach::KERN_SUCCESS);
    // Adds a send right under the same name, so the port is not refused merely for lacking one.
    ASSERT_EQ(mach::insertRight(receive, receive, mach::MACH_MSG_TYPE_MAKE_SEND), mach::KERN_SUCCESS);
    mach::PortName page = mach::MACH_PORT_NULL;
    mach::PortName pages = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::makeMemoryEntry(4096, &page), mach::KERN_SUCCESS);
    ASSERT_EQ(mach::makeMemoryEntry(8192, &pages), mach::KERN_SUCCESS);
    const struct {
        const char* name;
        mach::PortName port;
    } rows[] = {{"a plain port", receive}, {"a zeroed page", page}, {"two pages", pages}, {"no name", 0x7777}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(mach::semaphoreWait(row.port, mach::kNoWait), mach::KERN_SUCCESS);
        EXPECT_NE(mach::semaphoreSignal(row.port), mach::KERN_SUCCESS);
        EXPECT_NE(mach::semaphoreDestroy(row.port), mach::KERN_SUCCESS);
    }
    mach::PortName semaphore = mach::MACH_PORT_NULL;
    // One argument is wrong at a time: here the value 0 is acceptable and the policy is not, and
    // in the next call it is the other way round.
    EXPECT_EQ(mach::semaphoreCreate(&semaphore, 1, 0), mach::KERN_INVALID_ARGUMENT);
    EXPECT_EQ(mach::semaphoreCreate(&semaphore, mach::SYNC_POLICY_FIFO, -1), mach::KERN_INVALID_ARGUMENT);
    // The name carries two rights, so it is let go in two steps, the receive right first and then
    // the send right.
    EXPECT_EQ(mach::modRefs(receive, mach::Right::Receive, -1), mach::KERN_SUCCESS);
    (void)mach::deallocate(receive);
    EXPECT_EQ(mach::deallocate(page), mach::KERN_SUCCESS);
    EXPECT_EQ(mach::deallocate(pages), mach::KERN_SUCCESS);
}

} // namespace

// A name is looked up once, by find(); from then on the handle reaches the count by itself. Giving
// up the name leaves the handle working, while destroying the semaphore ends it for its handles
// too.
TEST(SemaphoreTest, AHandleFindsItsCountOnceAndNeedsTheNameNoMore)
{
    mach::PortName semaphore = made();
    mach::SemaphoreHandle handle;
    ASSERT_EQ(mach::SemaphoreHandle::find(semaphore, &handle), mach::KERN_SUCCESS);
    ASSERT_TRUE(handle.isValid());
    // The name goes; the handle's waits and signals never look it up.
    ASSERT_EQ(mach::deallocate(semaphore), mach::KERN_SUCCESS);
    // Proves that the name no longer works, without which the handle calls below would show
    // nothing. The refused signal must not count: the handle's one signal allows one wait, and the
    // second times out.
    EXPECT_NE(mach::semaphoreSignal(semaphore), mach::KERN_SUCCESS) << "the name is gone";
    EXPECT_EQ(handle.signal(), mach::KERN_SUCCESS);
    EXPECT_EQ(handle.wait(mach::kNoWait), mach::KERN_SUCCESS);
    EXPECT_EQ(handle.wait(mach::kNoWait), mach::KERN_OPERATION_TIMED_OUT);

    // Signal-and-wait between two handles, as by name.
    mach::PortName ping = made(), pong = made();
    mach::SemaphoreHandle pingHandle, pongHandle;
    ASSERT_EQ(mach::SemaphoreHandle::find(ping, &pingHandle), mach::KERN_SUCCESS);
    ASSERT_EQ(mach::SemaphoreHandle::find(pong, &pongHandle), mach::KERN_SUCCESS);
    // The partner waits first and answers each `ping` with a `pong`. The 10s limits turn a lost
    // signal into a failed turn instead of a test that hangs.
    std::thread partner([&] {
        for (int turn = 0; turn < 50; ++turn)
            if (pingHandle.wait(10s) != mach::KERN_SUCCESS || pongHandle.signal() != mach::KERN_SUCCESS)
                return;
    });
    // A failed turn ends the loop and not the test, so the partner is still joined before the
    // count is checked.
    int turns = 0;
    while (turns < 50 && pongHandle.waitSignal(pingHandle, 10s) == mach::KERN_SUCCESS)
        ++turns;
    partner.join();
    EXPECT_EQ(turns, 50);

    // A destroy reaches the handles' waits and signals.
    EXPECT_EQ(mach::semaphoreDestroy(ping), mach::KERN_SUCCESS);
    EXPECT_EQ(pingHandle.wait(mach::kNoWait), mach::KERN_TERMINATED);
    EXPECT_EQ(pingHandle.signal(), mach::KERN_TERMINATED);
    // `pong` is alive with a count of 0, so a wait on it alone would time out. KERN_TERMINATED
    // shows that the failed signal to `ping` is what gets reported.
    EXPECT_EQ(pongHandle.waitSignal(pingHandle, mach::kNoWait), mach::KERN_TERMINATED);
    EXPECT_EQ(mach::semaphoreDestroy(pong), mach::KERN_SUCCESS);
}

// A failed find() must leave the handle invalid, and an invalid handle must answer waits and
// signals with an error.
TEST(SemaphoreTest, AHandleIsFoundOnlyForASemaphore)
{
    mach::PortName page = mach::MACH_PORT_NULL;
    ASSERT_EQ(mach::makeMemoryEntry(4096, &page), mach::KERN_SUCCESS);
    const struct {
        const char* name;
        mach::PortName port;
    } rows[] = {{"a zeroed page", page}, {"no name", 0x7777}, {"the null name", mach::MACH_PORT_NULL}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so that no row sees what an earlier find() left.
        mach::SemaphoreHandle handle;
        EXPECT_NE(mach::SemaphoreHandle::find(row.port, &handle), mach::KERN_SUCCESS);
        EXPECT_FALSE(handle.isValid());
        EXPECT_NE(handle.wait(mach::kNoWait), mach::KERN_SUCCESS);
        EXPECT_NE(handle.signal(), mach::KERN_SUCCESS);
    }
    EXPECT_EQ(mach::deallocate(page), mach::KERN_SUCCESS);
}

// WorkGroupTests: the rules a work group keeps, the calls it records and the failures a test scripts.
#include "platform/System/WorkGroup.h"

#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using platform::system::WorkGroup;
using Operation = WorkGroup::Operation;

// Takes a WorkGroup through join, interval start, interval finish and leave, and checks the
// returned errno values and the recorded calls. Membership belongs to a thread: a thread must join
// before it starts an interval, and must finish that interval before the next. Refused calls are
// recorded with their status, which is how the tests see the outcome of leave. Failures can also
// be scripted ahead for a chosen operation.
TEST(WorkGroup, RefusesWhatThePlatformRefuses)
{
    WorkGroup group("io", 32);
    WorkGroup::JoinToken token;
    EXPECT_EQ(group.intervalStart(10, 20), EPERM);   // Not a member.
    ASSERT_EQ(group.join(&token), 0);
    WorkGroup::JoinToken again;
    EXPECT_EQ(group.join(&again), EALREADY);
    EXPECT_EQ(group.intervalFinish(), EINVAL);       // No interval.
    EXPECT_EQ(group.intervalStart(20, 10), EINVAL);  // Deadline before start.
    EXPECT_EQ(group.intervalStart(10, 20), 0);
    EXPECT_EQ(group.intervalStart(20, 30), EINVAL);  // One interval at a time.
    EXPECT_EQ(group.intervalFinish(), 0);

    // Another thread's membership is its own.
    std::thread([&] {
        EXPECT_FALSE(group.isMember(std::this_thread::get_id()));
        EXPECT_EQ(group.intervalStart(1, 2), EPERM);
        group.leave(token);
    }).join();
    // Holding the token is not enough to end a membership: the leave made on the other thread with
    // this thread's token changed nothing.
    EXPECT_TRUE(group.isMember(std::this_thread::get_id()));
    group.leave(token);
    EXPECT_FALSE(group.isMember(std::this_thread::get_id()));
    // The last two records are the two leaves, the refused one first, so the order depends on the
    // join() of the thread above.
    EXPECT_EQ(group.calls().back().status, 0);
    EXPECT_EQ(group.calls()[group.calls().size() - 2].status, EINVAL);   // The other thread's leave.
}

TEST(WorkGroup, ScriptedFailuresChangeNothingAndRunOut)
{
    WorkGroup group("io", 32);
    // Fails the next two joins, after which the third goes through with the same token. All three
    // are recorded, which makes 3 calls.
    group.failNext(Operation::Join, EPERM, 2);
    WorkGroup::JoinToken token;
    EXPECT_EQ(group.join(&token), EPERM);
    EXPECT_EQ(group.join(&token), EPERM);
    EXPECT_FALSE(group.isMember(std::this_thread::get_id()));
    EXPECT_EQ(group.join(&token), 0);
    const auto calls = group.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (WorkGroup::Call{Operation::Join, std::this_thread::get_id(), EPERM}));
    group.leave(token);
}

TEST(WorkGroup, IntervalsTakeNoLockAllocateNothingAndTheRecordStaysBounded)
{
    WorkGroup group("io", 32);
    WorkGroup::JoinToken token;
    ASSERT_EQ(group.join(&token), 0);
    // Each cycle makes two calls, so with the join there are 2 * kRecordCapacity + 1, about twice
    // what the record holds.
    const size_t cycles = WorkGroup::kRecordCapacity;
    {
        // The guard is built before the region opens and destroyed after it closes, so its own
        // setup and teardown stay outside the region.
        platform::system::testing::RealTimeGuard guard;
        platform::system::RealTimeRegion region;
        for (size_t cycle = 0; cycle < cycles; ++cycle) {
            ASSERT_EQ(group.intervalStart(cycle, cycle + 10), 0);
            ASSERT_EQ(group.intervalFinish(), 0);
        }
        // Where the guard cannot count, the loop above still checks that every interval call
        // succeeds.
        if (platform::system::testing::RealTimeGuard::isAvailable()) {
            EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
            EXPECT_EQ(guard.locks(), 0u) << guard.report();
        }
    }
    group.leave(token);
    const auto calls = group.calls();
    ASSERT_EQ(calls.size(), WorkGroup::kRecordCapacity) << "the first calls are kept, the rest are not";
    EXPECT_EQ(calls.front().operation, Operation::Join);
    // The first cycle's start, with status 0, start 0 and deadline 0 + 10, comes straight after
    // the join.
    EXPECT_EQ(calls[1], (WorkGroup::Call {Operation::IntervalStart, std::this_thread::get_id(), 0, 0, 10}));
    EXPECT_FALSE(group.isMember(std::this_thread::get_id())) << "leaving works once the record is full";
}

// WorkGroupTests: the rules a work group keeps, the calls it records and the failures a test scripts.
#include "platform/System/WorkGroup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using platform::system::WorkGroup;
using Operation = WorkGroup::Operation;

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
    EXPECT_TRUE(group.isMember(std::this_thread::get_id()));
    group.leave(token);
    EXPECT_FALSE(group.isMember(std::this_thread::get_id()));
    EXPECT_EQ(group.calls().back().status, 0);
    EXPECT_EQ(group.calls()[group.calls().size() - 2].status, EINVAL);   // The other thread's leave.
}

TEST(WorkGroup, ScriptedFailuresChangeNothingAndRunOut)
{
    WorkGroup group("io", 32);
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

// FenceSupportTests: a fence outlives its maker's commit by two display periods on the Dispatch clock, then goes,
// and a joiner's commit reports on it once.
#include "platform/QuartzCore/FenceSupport.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/Mach.h"
#include "platform/QuartzCore/Transaction.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::mach::PortName;
using platform::mach::Right;
using platform::quartz::FenceSupport;
using platform::quartz::Transaction;

namespace {

uint32_t refs(PortName name, Right right)
{
    uint32_t count = 0;
    (void)platform::mach::getRefs(name, right, &count);
    return count;
}

} // namespace

TEST(FenceSupport, TheMakersFenceLastsTwoDisplayPeriodsPastItsCommitSoThatALateJoinerStillJoinsIt)
{
    platform::testing::World world;
    bool released = false;
    PortName fence = platform::mach::MACH_PORT_NULL;
    fence = FenceSupport::synchronizeDrawingAcrossProcesses([&] {
        released = true;
        (void)platform::mach::modRefs(fence, Right::Send, -1);
    });
    ASSERT_TRUE(platform::mach::isValidName(fence));
    // What another side holds: a send right of its own.
    ASSERT_EQ(platform::mach::modRefs(fence, Right::Send, 1), platform::mach::KERN_SUCCESS);
    Transaction::flush();
    EXPECT_TRUE(released) << "the maker's own right goes before its commit";
    EXPECT_EQ(refs(fence, Right::Receive), 1u) << "the fence itself outlives the commit";

    // A joiner that comes within the two periods joins; its commit reports once.
    world.advance(FenceSupport::kKeptAfterCommit - 1ms);
    const uint64_t joins = FenceSupport::reportedJoins();
    FenceSupport::synchronizeOverPort(fence);
    Transaction::flush();
    EXPECT_EQ(FenceSupport::reportedJoins(), joins + 1);
    Transaction::flush();
    EXPECT_EQ(FenceSupport::reportedJoins(), joins + 1) << "one report per join";

    world.advance(1ms);
    EXPECT_EQ(refs(fence, Right::Receive), 0u);
    EXPECT_EQ(refs(fence, Right::DeadName), 1u) << "the other side's right is a dead name now";
    FenceSupport::synchronizeOverPort(fence);
    Transaction::flush();
    EXPECT_EQ(FenceSupport::reportedJoins(), joins + 1) << "a joiner after that joins nothing";
    (void)platform::mach::modRefs(fence, Right::DeadName, -1);
}

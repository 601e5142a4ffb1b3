// HDXWorkIntervalTests: joining, cycles with their deadlines, leaving, and the refusals of the platform's work groups.
#include "HDXWorkInterval.h"

#include "HDXTimeBase.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioWorkInterval.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using platform::system::WorkGroup;
using Operation = platform::system::WorkGroup::Operation;

namespace {

// Reduces the group's record to the kinds of call in their order, so tests can compare sequences
// without times or threads. Refused calls are in the record too and appear here like the others.
std::vector<Operation> operationsOf(const WorkGroup& group)
{
    std::vector<Operation> operations;
    for (const auto& call : group.calls())
        operations.push_back(call.operation);
    return operations;
}

} // namespace

TEST(HDXWorkInterval, MakesANamedIntervalOnHostTime)
{
    HDXWorkInterval interval("HDXAudioDeviceContext");
    ASSERT_TRUE(interval.osWorkGroup());
    EXPECT_EQ(interval.osWorkGroup()->name(), "HDXAudioDeviceContext");
    EXPECT_EQ(interval.osWorkGroup()->clockID(), 32u);
}

TEST(HDXWorkInterval, CyclesEndAtTheirDeadlineOrOneTickAfterTheirStart)
{
    platform::testing::World world;
    world.advance(std::chrono::seconds(1));   // So that a deadline can lie in the past.
    // Time stands still between calls to advance(), so the start that the interval reads later
    // equals this value exactly.
    const uint64_t now = HDXTimeBase::absoluteTime();
    struct Row {
        const char* name;
        uint64_t deadline;
        // A deadline must lie after the start. One that is zero, past or equal to the start is
        // replaced by start + 1, the shortest cycle possible; now - 5 therefore gives now + 1.
        uint64_t expectedDeadline;
    };
    const Row rows[] = {
        {"a deadline ahead", now + 1000, now + 1000},
        {"no deadline", 0, now + 1},
        {"a deadline passed", now - 5, now + 1},
        {"a deadline of now", now, now + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new interval for each row starts with an empty record, which keeps the start of the
        // cycle at index 1.
        HDXWorkInterval interval("HDXAudioTimerContext");
        ASSERT_TRUE(interval.join());
        interval.startCycleWithDeadline(row.deadline);
        interval.finishCycle();
        interval.leave();
        const auto calls = interval.osWorkGroup()->calls();
        // Asserted, not merely expected, because the checks on calls[1] below rely on this exact
        // sequence.
        ASSERT_EQ(operationsOf(*interval.osWorkGroup()),
            (std::vector<Operation>{Operation::Join, Operation::IntervalStart, Operation::IntervalFinish, Operation::Leave}));
        for (const auto& call : calls) {
            EXPECT_EQ(call.status, 0);
            EXPECT_EQ(call.thread, std::this_thread::get_id());
        }
        EXPECT_EQ(calls[1].start, now);
        EXPECT_EQ(calls[1].deadline, row.expectedDeadline);
        // Membership belongs to the thread, so leaving must take this very thread out of the group
        // again.
        EXPECT_FALSE(interval.osWorkGroup()->isMember(std::this_thread::get_id()));
    }
}

TEST(HDXWorkInterval, CallsOutOfTheirPlaceDoNothing)
{
    HDXWorkInterval interval("HDXAudioDeviceContext");
    interval.startCycleWithDeadline(0);   // Not joined.
    interval.finishCycle();               // No cycle.
    interval.leave();                     // Not joined.
    ASSERT_TRUE(interval.join());
    interval.finishCycle();               // Joined, but no cycle was started.
    interval.leave();
    // Only the valid join and leave reached the group. The interval stops the misplaced calls
    // itself and does not rely on the group to refuse them.
    EXPECT_EQ(operationsOf(*interval.osWorkGroup()), (std::vector<Operation>{Operation::Join, Operation::Leave}));
}

TEST(HDXWorkInterval, AFailedCreationLeavesNothingToJoin)
{
    // The switch applies to the whole process, so it is turned off again straight after the
    // constructor; otherwise intervals made later would fail as well.
    platform::coreaudio::setAudioWorkIntervalCreationFails(true);
    HDXWorkInterval interval("HDXAudioDeviceContext");
    platform::coreaudio::setAudioWorkIntervalCreationFails(false);
    ZLLogCapture capture;
    EXPECT_FALSE(interval.osWorkGroup());
    EXPECT_FALSE(interval.join());
    interval.startCycleWithDeadline(0);
    interval.finishCycle();
    interval.leave();
    // With no group there is nothing to refuse a call, so none of the calls above may log a
    // failure. The capture starts after the creation and does not cover what that may have
    // written.
    EXPECT_TRUE(capture.texts().empty());
}

TEST(HDXWorkInterval, ARefusedJoinIsLoggedAndLeavesTheIntervalUnjoined)
{
    HDXWorkInterval interval("HDXAudioDeviceContext");
    interval.osWorkGroup()->failNext(Operation::Join, EPERM);
    ZLLogCapture capture;
    EXPECT_FALSE(interval.join());
    EXPECT_FALSE(interval.isJoined());
    interval.startCycleWithDeadline(0);
    // The number in the line is the status the group returned, here EPERM, which is 1.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{"os_workgroup_join() failed: 1 [HDXAudioDeviceContext]\n"}));
    // The refused join is on record, but the start after it is not: an interval that failed to
    // join holds back its cycles.
    EXPECT_EQ(operationsOf(*interval.osWorkGroup()), (std::vector<Operation>{Operation::Join}));
}

TEST(HDXWorkInterval, AStartFailingEveryCycleIsLoggedOnce)
{
    HDXWorkInterval interval("HDXAudioDeviceContext");
    ASSERT_TRUE(interval.join());
    // Refuses the next three starts, one for each pass of the loop; the fourth is let through.
    interval.osWorkGroup()->failNext(Operation::IntervalStart, EINVAL, 3);
    ZLLogCapture capture;
    for (int cycle = 0; cycle < 3; ++cycle) {
        interval.startCycleWithDeadline(0);
        interval.finishCycle();   // Nothing to finish after a failed start.
    }
    // Three failures give one line, so a fault that repeats in each audio cycle does not flood the
    // log. The 22 is EINVAL.
    EXPECT_EQ(capture.texts(),
        (std::vector<std::string>{"os_workgroup_interval_start() failed: 22 [HDXAudioDeviceContext]\n"}));

    // The next start succeeds and its cycle is finished.
    interval.startCycleWithDeadline(0);
    interval.finishCycle();
    interval.leave();
    // Four starts are on record, three refused and one accepted, but only one finish. A refused
    // start opens no cycle, and it does not cost the interval its membership either, since the
    // fourth start works without a new join.
    EXPECT_EQ(operationsOf(*interval.osWorkGroup()),
        (std::vector<Operation>{Operation::Join, Operation::IntervalStart, Operation::IntervalStart,
            Operation::IntervalStart, Operation::IntervalStart, Operation::IntervalFinish, Operation::Leave}));
}

TEST(HDXWorkIntervalDeathTest, ReleasingAJoinedIntervalIsAProgrammingFault)
{
    // The block runs in a child process. Its interval is still joined when the scope ends, so the
    // destructor has to abort with this message, which is matched against the child's error
    // output. Every other test that joins must therefore leave before its interval goes out of
    // scope.
    EXPECT_DEATH(
        {
            HDXWorkInterval interval("HDXAudioDeviceContext");
            (void)interval.join();
        },
        "left before it is released");
}

// DebugCenterTests: debuggers absent, inactive or active, their captured lines, and main-queue coalescing.
#include "MWCoalesceOnMainQueue.h"
#include "MWDebugCenter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using platform::testing::World;

// Steps one named debugger through its three states in the shared debug center, looking it up
// afresh after each change, then tests how requests under one key merge into a single main-queue
// run. The coalescing tests create a World first and move its clock by hand with advance, so each
// delay can be checked to the millisecond.
TEST(DebugCenter, DebuggerStatesAndTheirLines)
{
    struct Row {
        const char* name;
        MWDebuggerState state;
        bool present;
        bool active;
    };
    const Row rows[] = {
        {"absent", MWDebuggerState::Absent, false, false},
        {"inactive", MWDebuggerState::Inactive, true, false},
        {"active", MWDebuggerState::Active, true, true},
    };
    MWDebugCenter* center = MWDebugCenter::sharedCenter();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        center->setDebuggerState("Tonara", row.state);
        auto debugger = center->debuggerNamed("Tonara");
        ASSERT_EQ(debugger != nullptr, row.present);
        // Logged in the absent state too, where there is nobody to keep the line. The inactive row
        // that follows expects exactly one line, so the earlier one must not turn up late.
        MWLogDebuggerMessage("Tonara", "a line");
        if (debugger) {
            EXPECT_EQ(debugger->isActive(), row.active);
            EXPECT_EQ(debugger->lines(), std::vector<std::string>{"a line"});
            // The center is shared by the rows, so a line left here could still be listed beside
            // the next row's.
            debugger->clearLines();
        }
    }
    for (const char* name : {"ORB", "Audio Unit", "Sampler"})
        EXPECT_TRUE(center->debuggerNamed(name)) << name;
    EXPECT_FALSE(center->debuggerNamed("Unknown"));
}

TEST(CoalesceOnMainQueue, OneRunPerBurstWithTheLatestAction)
{
    World world;
    std::vector<std::string> runs;
    // Requests go in at 0, 20, ... 180 ms and the loop ends at 200 ms. Only the action with i = 9
    // may run.
    for (int i = 0; i < 10; ++i) {
        MWCoalesceOnMainQueue("key", [&runs, i] { runs.push_back("key " + std::to_string(i)); }, 300ms);
        world.advance(20ms);
    }
    // 200 ms after the burst began.
    MWCoalesceOnMainQueue("other", [&runs] { runs.push_back("other"); }, 50ms);
    world.advance(50ms);
    EXPECT_EQ(runs, std::vector<std::string>{"other"});
    // Now at 299 ms. The run is due at 300 ms, counted from the first request; a delay restarted
    // by each request would end at 180 + 300 = 480 ms.
    world.advance(49ms);
    EXPECT_EQ(runs.size(), 1u);
    world.advance(1ms);
    EXPECT_EQ(runs, (std::vector<std::string>{"other", "key 9"})) << "300 ms after the first request of the burst";
    MWCoalesceOnMainQueue("key", [&runs] { runs.push_back("next burst"); }, 300ms);
    world.advance(300ms);
    EXPECT_EQ(runs.back(), "next burst");
}

TEST(CoalesceOnMainQueue, ABurstWhoseRunIsDroppedLeavesItsKeyFree)
{
    {
        World world;
        MWCoalesceOnMainQueue("dropped", [] { ADD_FAILURE() << "ran after its world ended"; }, 300ms);
        world.advance(100ms);
    } // The world's end drops the pending run.
    World world;
    bool ran = false;
    // If the key still counted as pending, this request would join a run that never comes.
    MWCoalesceOnMainQueue("dropped", [&ran] { ran = true; }, 300ms);
    world.advance(300ms);
    EXPECT_TRUE(ran) << "the next request begins a burst of its own";
}

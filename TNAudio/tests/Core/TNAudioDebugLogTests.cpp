// TNAudioDebugLogTests: the gate by the debugger's state at its first finding, values, and coalesced lines.
#include "TNAudioDebugLog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;

namespace {

// With an absent debugger the look-up may give null, which reads as no lines instead of crashing
// the child.
std::vector<std::string> linesOfTonara()
{
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
    return debugger ? debugger->lines() : std::vector<std::string>{};
}

} // namespace

// Each row's child is a fresh program, so the one-time look-up starts afresh
// even when earlier tests of this process already made it.
TEST(TNAudioDebugLog, TheDebuggersStateWhenFirstFoundHoldsForGood)
{
    // The default style only forks, and the child would inherit a look-up already made by this
    // process. The threadsafe style runs the program again from its start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Row {
        const char* name;
        MWDebuggerState first;
        MWDebuggerState later;
        bool writes;
    };
    const Row rows[] = {
        {"absent, then active: looked up again and found active", MWDebuggerState::Absent, MWDebuggerState::Active, true},
        {"inactive when found: off for good", MWDebuggerState::Inactive, MWDebuggerState::Active, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Exit code 10 means the first call built its text although nothing could be written; 11
        // means the second call's outcome was wrong. In the absent row built goes from 0 to 1 and
        // the lines are just "second", so the child exits with 0. In the inactive row built stays
        // 0 and no line appears, which matches writes being false.
        EXPECT_EXIT(
            {
                MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", row.first);
                int built = 0;
                TNAudioDebugLog([&] { ++built; return std::string("first"); });
                if (built != 0)
                    std::exit(10);
                MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", row.later);
                TNAudioDebugLog([&] { ++built; return std::string("second"); });
                bool wrote = linesOfTonara() == std::vector<std::string>{"second"};
                std::exit(wrote == row.writes && (built == 1) == row.writes ? 0 : 11);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(TNAudioDebugLog, AValueIsAppendedAfterAnEqualsSign)
{
    // The log settles on the state it first finds, so the debugger has to be active before the
    // first line is logged.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
    // A double keeps its fraction even when it is whole, so 48000 is written as 48000.0.
    TNAudioDebugLog([] { return std::string("volume"); }, [] { return std::optional(0.5); });
    TNAudioDebugLog([] { return std::string("rate"); }, [] { return std::optional(48000.0); });
    TNAudioDebugLog([] { return std::string("plain"); });
    EXPECT_EQ(linesOfTonara(), (std::vector<std::string>{"volume = 0.5", "rate = 48000.0", "plain"}));
}

TEST(TNAudioDebugLog, TenCallsUnderOneKeyWithinTheIntervalWriteOneLine)
{
    platform::testing::World world;
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    MWDebugCenter::sharedCenter()->debuggerNamed("Tonara")->clearLines();
    // Ten rounds of 20 ms bring the clock to 200 ms, still short of the 0.3 s; the further 100 ms
    // below reaches it exactly.
    for (int i = 0; i < 10; ++i) {
        // TNAudioNoValue fills the value's place so that the third argument can be the key.
        // Without a shared key the ten texts would be separate lines.
        TNAudioDebugLog([i] { return "burst " + std::to_string(i); }, TNAudioNoValue,
            [] { return std::optional<std::string>("burst"); });
        world.advance(20ms);
    }
    EXPECT_TRUE(linesOfTonara().empty()) << "written on the main queue, 0.3 s after the burst began";
    world.advance(100ms);
    // Only the number of lines is checked, so the test does not settle which of the ten texts is
    // kept.
    EXPECT_EQ(linesOfTonara().size(), 1u);
}

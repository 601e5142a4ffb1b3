// SourcesTestEnvironment: the engine's debugger is active for every test of this program, run by ctest or by hand alike.
#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"

namespace {

// The debug log decides once per process whether it writes, at its first
// line; activating the debugger before any test runs makes that decision
// the same whichever test comes first.
class ActiveDebugger : public ::testing::Environment {
public:
    void SetUp() override { MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active); }
};

[[maybe_unused]] const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ActiveDebugger);

} // namespace

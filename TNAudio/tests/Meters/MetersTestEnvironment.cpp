// MetersTestEnvironment: the engine's debugger is active for every test of this program, run by ctest or by hand alike.
#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"

namespace {

// The debug log decides once per process whether it writes, at its first
// line; a test that writes a line before any fixture activates
// the debugger would otherwise turn it off for every later test.
class ActiveDebugger : public ::testing::Environment {
public:
    void SetUp() override { MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active); }
};

[[maybe_unused]] const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ActiveDebugger);

} // namespace

// ActiveDebuggerEnvironment: the engine's debugger active for every test of a program, run by ctest or by hand alike.
#pragma once

// The debug log decides once per process whether it writes, at its first
// line; activating the debugger before any test runs makes that decision
// the same whichever test comes first. A test program registers it once:
//
//     [[maybe_unused]] const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ActiveDebuggerEnvironment);

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"

class ActiveDebuggerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active); }
};

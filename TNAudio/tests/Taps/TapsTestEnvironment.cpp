// TapsTestEnvironment: the engine's debugger is active for every test of this program, run by ctest or by hand alike.
#include "TNAudio/tests/Core/ActiveDebuggerEnvironment.h"

namespace {

[[maybe_unused]] const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ActiveDebuggerEnvironment);

} // namespace

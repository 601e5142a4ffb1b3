// UnitFaults: where the built-in hang and crash units misbehave, set by tests or by the environment of a child process.
#pragma once

// $TONARA_AU_HANG_STEP and $TONARA_AU_CRASH_STEP name a step ("InstanceNew",
// "Initialize", "Render", "ClassInfo", "Reset", "Latency", "Parameter",
// "EditorOpen") for processes that tests start; $TONARA_AU_CRASH_AFTER
// delays a render crash by that many cycles. Any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::audiotoolbox {

enum class UnitStep : uint8_t { InstanceNew, Initialize, Render, ClassInfo, Reset, Latency, Parameter, EditorOpen };

std::optional<UnitStep> unitStepNamed(std::string_view name);

class UnitFaults {
public:
    // The hang unit blocks in `step` until releaseHangs(); nothing: it never hangs.
    static void setHangStep(std::optional<UnitStep> step);
    // Lets every blocked call go on; later calls of the armed step block again.
    static void releaseHangs();
    // How many calls wait in a hang now.
    static int hangingCalls();
    // The crash unit stops the process with SIGSEGV in `step`; a render crash
    // comes on the render after `rendersBefore` good ones.
    static void setCrashStep(std::optional<UnitStep> step, uint32_t rendersBefore = 0);

    // Called by the units at each step.
    static void hangIfArmed(UnitStep step);
    static void crashIfArmed(UnitStep step, uint32_t rendersSoFar = 0);
};

} // namespace platform::audiotoolbox

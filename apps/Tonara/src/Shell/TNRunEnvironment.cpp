#include "TNRunEnvironment.h"

#include <cstdint>

#include "platform/System/ProcessInfo.h"
#include "platform/System/SystemControl.h"

namespace {

const RunEnvironmentFlags& processFlags()
{
    static const RunEnvironmentFlags flags = evaluateRunEnvironment(RunEnvironmentProbe::process());
    return flags;
}

} // namespace

RunEnvironmentProbe RunEnvironmentProbe::process()
{
    return {
        [](const std::string& name) { return platform::system::ProcessInfo::environmentHasVariable(name); },
        [](std::string_view name, void* value, size_t* size) {
            return platform::system::systemControlByName(name, value, size);
        },
    };
}

RunEnvironmentFlags evaluateRunEnvironment(const RunEnvironmentProbe& probe)
{
    RunEnvironmentFlags flags;
    flags.runningForPreviews =
        probe.hasVariable("XCODE_RUNNING_FOR_PREVIEWS") || probe.hasVariable("XCODE_RUNNING_FOR_PLAYGROUNDS");
    flags.runningTests = probe.hasVariable("XCTestConfigurationFilePath");
    int32_t present = 0;
    size_t size = sizeof(present);
    flags.virtualMachine = probe.systemControl("kern.hv_vmm_present", &present, &size) == 0 && present != 0;
    return flags;
}

bool isRunningForPreviews()
{
    return processFlags().runningForPreviews;
}

bool isRunningTests()
{
    return processFlags().runningTests;
}

bool isVirtualMachine()
{
    return processFlags().virtualMachine;
}


// Where the process runs: a design-time preview host, an automated test runner, a virtual machine.
#pragma once

// Start-up, graph control and several views skip work that makes no sense
// there. Each flag is read once, on first use, and then fixed for the life
// of the process. Any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

bool isRunningForPreviews();
bool isRunningTests();
bool isVirtualMachine();

// What the flags are read from; the process's own environment and kernel
// values unless a test says otherwise.
struct RunEnvironmentProbe {
    // Whether the environment holds the variable, whatever its value.
    std::function<bool(const std::string& name)> hasVariable;
    // As sysctlbyname: 0 on success.
    std::function<int(std::string_view name, void* value, size_t* size)> systemControl;

    static RunEnvironmentProbe process();
};

struct RunEnvironmentFlags {
    bool runningForPreviews = false;
    bool runningTests = false;
    bool virtualMachine = false;

    bool operator==(const RunEnvironmentFlags&) const = default;
};

RunEnvironmentFlags evaluateRunEnvironment(const RunEnvironmentProbe& probe);


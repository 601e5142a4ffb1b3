// CommandLine: what the daemon's command line asks for, or why it is not one.
#pragma once

#include "platform/Foundation/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbaudiod {

struct CommandLine {
    enum class Action { Serve, Help, Version };
    Action action = Action::Serve;
    std::optional<std::string> version;         // --version-string
    std::optional<std::string> bootstrapName;   // --bootstrap-name
    int readyFd = -1;                           // --ready-fd: a descriptor this process has open
    // Milliseconds, at most kMaxDeviceDelay.
    std::optional<uint32_t> deviceAppearDelay;  // --device-appear-delay
    std::optional<uint32_t> deviceLeaveDelay;   // --device-leave-delay

    bool operator==(const CommandLine&) const = default;
};

// The arguments after the program's name; --help and --version win over what
// follows them. A failure's message is the usage error to print (exit 2).
platform::Result<CommandLine> parseCommandLine(const std::vector<std::string_view>& arguments);

// Arguments that parse back to a command line that serves.
std::vector<std::string> commandLineArguments(const CommandLine& commandLine);

extern const char* const kCommandLineUsage;
inline constexpr uint32_t kMaxDeviceDelay = 60000;

} // namespace orbaudiod

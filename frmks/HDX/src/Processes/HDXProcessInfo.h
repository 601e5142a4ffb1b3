// HDXProcessInfo: lookups about any process by pid (name, bundle identifier, path, version, parent, guardian, HAL object) and command output.
#pragma once

#include "platform/CoreAudio/CoreAudioTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Class operations the process object shares (it derives from this class).
// Stateless and synchronous; any thread. Every lookup answers a neutral value
// (the empty string, 0 or -1) when nothing can be read, and logs nothing.
// The kernel's answers come from platform::system::ProcessInfo::shared(), the
// bundle identifiers from the running-applications snapshot.
class HDXProcessInfo {
public:
    // The kernel name, else the last component of the executable path, else the short command name.
    static std::string _processNameFromPID(pid_t pid);
    static std::string _processBundleIDFromPID(pid_t pid);
    static std::string _processPathFromPID(pid_t pid);
    // The bundle's "CFBundleVersion", from the application's bundle or the
    // bundle around the executable; "" when there is none.
    static std::string _processVersionFromPID(pid_t pid);
    static pid_t _processParentPIDFromPID(pid_t pid);          // 0 when unknown
    // The process responsible for `pid`; -1 for none, or when it is `pid` itself.
    static pid_t _processGuardianPIDFromPID(pid_t pid);
    // The parent's bundle identifier when it has one, else the guardian's;
    // "" when there was a parent, nothing when there was neither.
    static std::optional<std::string> _processParentOrGuardianBundleIDFromPID(pid_t pid);
    // The HAL's process object for `pid`; 0 when none.
    static AudioObjectID _processObjectIDFromPID(pid_t pid);
    // The first process in the kernel's table with that name; names of 16
    // characters or more match command names that begin with their first 15. -1 when none.
    static pid_t _pidFromProcessName(const std::string* name);
    static pid_t _pidFromProcessName(std::string_view name)
    {
        std::string text(name);
        return _pidFromProcessName(&text);
    }

    static std::string executablePath();

    // Runs `path` with "/" as working directory, an empty environment, no
    // input and the output (with standard error when asked) in one pipe, and
    // returns the output's lines without a final empty one. Nothing, after
    // logging "<exec failed: path>", when the program cannot be run.
    static std::optional<std::vector<std::string>> processOutputWithPath(
        const std::string& path, const std::vector<std::string>* args, bool includeStandardError);
};

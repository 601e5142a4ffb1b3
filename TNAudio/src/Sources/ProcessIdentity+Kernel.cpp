// Start times from the process information, in whole seconds and microseconds.
#include "ProcessIdentity+Kernel.h"

#include <chrono>

#include "platform/System/ProcessInfo.h"

std::optional<ProcessIdentity> processIdentity(int32_t pid)
{
    // Zero and negative numbers name no single process, so they are refused before the lookup.
    if (pid <= 0)
        return std::nullopt;
    auto start = platform::system::ProcessInfo::shared()->startTime(pid);
    if (!start)
        return std::nullopt;
    // A start at 1000.25 seconds is 1'000'250'000 microseconds, kept as 1000 and 250'000.
    int64_t microseconds = std::chrono::duration_cast<std::chrono::microseconds>(start->time_since_epoch()).count();
    return ProcessIdentity {pid, microseconds / 1'000'000, static_cast<int32_t>(microseconds % 1'000'000)};
}

bool isAlive(const ProcessIdentity& identity)
{
    // A pid that was given to a new process has another start time, so the comparison fails.
    auto now = processIdentity(identity.pid);
    return now && *now == identity;
}

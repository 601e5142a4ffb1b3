// platform::system::ProcessInfoProc: process information read from /proc.
#pragma once

#include "platform/System/ProcessInfo.h"

#include <string>

namespace platform::system {

// Reads /proc/<pid>/comm, exe, stat, status, cmdline and environ, and the
// boot time in /proc/stat (start times count from it). Processes of other
// users may answer their name, parent, group and start but not their
// executable path or argument area.
class ProcessInfoProc : public ProcessInfo {
public:
    // `root` is the procfs mount; tests may point it at a prepared tree.
    explicit ProcessInfoProc(std::string root = "/proc") : m_root(std::move(root)) { }

    std::optional<std::string> name(pid_t pid) const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<pid_t> parentPID(pid_t pid) const override;
    std::optional<std::string> commandName(pid_t pid) const override;
    std::optional<std::vector<ProcessTableEntry>> processTable() const override;
    std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid) const override;
    std::optional<pid_t> processGroupID(pid_t pid) const override;
    std::optional<std::string> argumentArea(pid_t pid) const override;

private:
    std::string path(pid_t pid, const char* entry) const;
    std::optional<int64_t> statField(pid_t pid, size_t field) const;
    void readOwner(ProcessTableEntry& row) const;
    std::optional<std::chrono::system_clock::time_point> bootTime() const;
    const std::string m_root;
};

} // namespace platform::system

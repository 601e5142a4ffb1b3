// platform::system::ProcessInfoProc: process information read from /proc.
#pragma once

#include "platform/System/ProcessInfo.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace platform::system {

// Reads /proc/<pid>/comm, exe, stat, status, cmdline and environ, and the
// boot time in /proc/stat (start times count from it), read once: the kernel
// derives it from the wall clock, so it moves when the clock is set, and a
// process's start must read the same all its life. Processes of other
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
    std::optional<std::vector<pid_t>> processIdentifiers() const override;
    std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid) const override;
    std::optional<pid_t> processGroupID(pid_t pid) const override;
    std::optional<std::string> argumentArea(pid_t pid) const override;

private:
    std::string path(pid_t pid, const char* entry) const;
    std::optional<int64_t> statField(pid_t pid, size_t field) const;
    void readOwner(ProcessTableEntry& row) const;
    std::optional<std::chrono::system_clock::time_point> bootTime() const;
    std::optional<std::chrono::system_clock::time_point> readBootTime() const;
    const std::string m_root;
    mutable std::mutex m_bootLock;
    mutable std::optional<std::chrono::system_clock::time_point> m_boot; // Guarded by m_bootLock; kept once read.
};

} // namespace platform::system

// platform::system::ProcessInfo: what the kernel says about a process, behind one interface so tests can script it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::system {

// One row of the process table: the pid, the kernel's short command name, the
// effective user and when the process started (wall date; the epoch when unknown).
struct ProcessTableEntry {
    pid_t pid = 0;
    std::string commandName;
    uid_t effectiveUserID = 0;
    std::chrono::system_clock::time_point startTime {};
    bool operator==(const ProcessTableEntry&) const = default;
};

// The kernel's short command name holds at most this many bytes.
inline constexpr size_t kCommandNameLength = 15;

// Answers for any pid; nothing where the process does not exist or cannot be
// read. Any thread; each call reads afresh (nothing is cached).
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;

    // The source system code consults: /proc unless a test installed another.
    static std::shared_ptr<ProcessInfo> shared();
    static void setShared(std::shared_ptr<ProcessInfo> info);

    // The kernel's name of the process: on Linux its command name, cut at 15 bytes.
    virtual std::optional<std::string> name(pid_t pid) const = 0;
    virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
    virtual std::optional<pid_t> parentPID(pid_t pid) const = 0;
    // The short command name (at most kCommandNameLength bytes).
    virtual std::optional<std::string> commandName(pid_t pid) const = 0;
    // Every process, in the kernel's order (ascending pids here).
    virtual std::optional<std::vector<ProcessTableEntry>> processTable() const = 0;
    // The pids of processTable() alone, for scans that read a few of them further: /proc lists them without a
    // file read, where a table costs three reads of every process on the machine.
    virtual std::optional<std::vector<pid_t>> processIdentifiers() const;
    // When the process started, to the microsecond and the same at every
    // read, so that it tells a reused pid from the process that had it before.
    virtual std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid) const = 0;
    // The leader of the process's group.
    virtual std::optional<pid_t> processGroupID(pid_t pid) const = 0;
    // The process's argument area as the kernel lays it out (see
    // makeArgumentArea); nothing for a process of another user. It holds the
    // environment: callers keep what they need of it and never log it.
    virtual std::optional<std::string> argumentArea(pid_t pid) const = 0;
    // The process responsible for `pid` (the application that launched a
    // helper on its behalf). Linux keeps no such link: the answer comes from
    // a table that a launcher or a test fills, and is nothing by default.
    virtual std::optional<pid_t> responsiblePID(pid_t pid) const;
    // This program's own pid, as the sources compare it with the pids they
    // read: the kernel's, unless a scripted table says otherwise.
    virtual pid_t ownPID() const;

    // The responsible-process table shared by every source.
    static void setResponsiblePID(pid_t pid, std::optional<pid_t> responsible);
    static void clearResponsiblePIDs();

    // The running executable's own path.
    static std::string currentExecutablePath();
    // Whether this process's environment holds `name`, whatever its value (an empty one counts).
    static bool environmentHasVariable(const std::string& name);

    // An argument area: the argument count (32 bits, little-endian), the
    // executable path, then the arguments and the environment strings, each
    // followed by a zero byte.
    static std::string makeArgumentArea(const std::string& executablePath, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment);
};

} // namespace platform::system

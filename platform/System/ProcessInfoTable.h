// platform::system::ProcessInfoTable: a scripted process table for tests.
#pragma once

#include "platform/System/ProcessInfo.h"

#include <mutex>

namespace platform::system {

// Answers from rows a test adds. A row's command name is cut at 15 bytes the
// way the kernel cuts it, so `name` and `commandName` read like /proc's.
// Any thread.
//
// This program's own pid in the table is kScriptedOwnPID until a test sets
// another: one above the largest pid Linux hands out, so that a pid a test
// scripts is never taken for the program's own, whatever pid the kernel gave
// the test this time.
class ProcessInfoTable : public ProcessInfo {
public:
    struct Row {
        pid_t pid = 0;
        std::string commandName;
        std::optional<std::string> executablePath;
        pid_t parentPID = 1;
        std::optional<pid_t> responsiblePID;
        uid_t effectiveUserID = 0;
        std::chrono::system_clock::time_point startTime {};
        std::optional<pid_t> processGroupID {};          // Nothing: the process leads its own group.
        std::optional<std::string> argumentArea {};      // As ProcessInfo::makeArgumentArea lays it out.
    };

    void add(Row row);
    void remove(pid_t pid);

    std::optional<std::string> name(pid_t pid) const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<pid_t> parentPID(pid_t pid) const override;
    std::optional<std::string> commandName(pid_t pid) const override;
    std::optional<std::vector<ProcessTableEntry>> processTable() const override;
    std::optional<pid_t> responsiblePID(pid_t pid) const override;
    std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid) const override;
    std::optional<pid_t> processGroupID(pid_t pid) const override;
    std::optional<std::string> argumentArea(pid_t pid) const override;
    pid_t ownPID() const override;
    void setOwnPID(pid_t pid);

    static constexpr pid_t kScriptedOwnPID = (1 << 22) + 1;

private:
    std::optional<Row> row(pid_t pid) const;

    mutable std::mutex m_lock;
    std::map<pid_t, Row> m_rows;   // Guarded by m_lock.
    pid_t m_ownPID = kScriptedOwnPID;   // Guarded by m_lock.
};

} // namespace platform::system

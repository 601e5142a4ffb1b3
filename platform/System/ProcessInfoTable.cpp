// platform::system::ProcessInfoTable: rows by pid, read under one lock.
#include "platform/System/ProcessInfoTable.h"

#include <algorithm>

namespace platform::system {

void ProcessInfoTable::add(Row row)
{
    row.commandName.resize(std::min(row.commandName.size(), kCommandNameLength));
    std::lock_guard lock(m_lock);
    m_rows[row.pid] = std::move(row);
}

void ProcessInfoTable::remove(pid_t pid)
{
    std::lock_guard lock(m_lock);
    m_rows.erase(pid);
}

std::optional<ProcessInfoTable::Row> ProcessInfoTable::row(pid_t pid) const
{
    std::lock_guard lock(m_lock);
    auto found = m_rows.find(pid);
    if (found == m_rows.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> ProcessInfoTable::name(pid_t pid) const
{
    return commandName(pid);
}

std::optional<std::string> ProcessInfoTable::commandName(pid_t pid) const
{
    auto found = row(pid);
    return found ? std::optional<std::string>(found->commandName) : std::nullopt;
}

std::optional<std::string> ProcessInfoTable::executablePath(pid_t pid) const
{
    auto found = row(pid);
    return found ? found->executablePath : std::nullopt;
}

std::optional<pid_t> ProcessInfoTable::parentPID(pid_t pid) const
{
    auto found = row(pid);
    return found ? std::optional<pid_t>(found->parentPID) : std::nullopt;
}

std::optional<std::vector<ProcessTableEntry>> ProcessInfoTable::processTable() const
{
    std::lock_guard lock(m_lock);
    std::vector<ProcessTableEntry> table;
    for (const auto& [pid, row] : m_rows)
        table.push_back({pid, row.commandName, row.effectiveUserID, row.startTime});
    return table;
}

std::optional<pid_t> ProcessInfoTable::responsiblePID(pid_t pid) const
{
    auto found = row(pid);
    return found ? found->responsiblePID : std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> ProcessInfoTable::startTime(pid_t pid) const
{
    auto found = row(pid);
    return found ? std::optional(found->startTime) : std::nullopt;
}

std::optional<pid_t> ProcessInfoTable::processGroupID(pid_t pid) const
{
    auto found = row(pid);
    return found ? std::optional(found->processGroupID.value_or(pid)) : std::nullopt;
}

std::optional<std::string> ProcessInfoTable::argumentArea(pid_t pid) const
{
    auto found = row(pid);
    return found ? found->argumentArea : std::nullopt;
}

pid_t ProcessInfoTable::ownPID() const
{
    std::lock_guard lock(m_lock);
    return m_ownPID;
}

void ProcessInfoTable::setOwnPID(pid_t pid)
{
    std::lock_guard lock(m_lock);
    m_ownPID = pid;
}

} // namespace platform::system

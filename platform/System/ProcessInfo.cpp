// platform::system::ProcessInfo: the shared source and the responsible-process table.
#include "platform/System/ProcessInfo.h"

#include "platform/System/ProcessInfoProc.h"
#include "platform/System/SharedInstance.h"

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <utility>
#include <unistd.h>

namespace platform::system {

namespace {

SharedInstance<ProcessInfo, ProcessInfoProc> s_shared;
std::mutex s_lock;
std::map<pid_t, pid_t> s_responsible;         // Guarded by s_lock.

} // namespace

std::shared_ptr<ProcessInfo> ProcessInfo::shared()
{
    return s_shared.get();
}

void ProcessInfo::setShared(std::shared_ptr<ProcessInfo> info)
{
    s_shared.set(std::move(info));
}

std::optional<std::vector<pid_t>> ProcessInfo::processIdentifiers() const
{
    auto table = processTable();
    if (!table)
        return std::nullopt;
    std::vector<pid_t> pids;
    pids.reserve(table->size());
    for (const ProcessTableEntry& entry : *table)
        pids.push_back(entry.pid);
    return pids;
}

pid_t ProcessInfo::ownPID() const
{
    return ::getpid();
}

std::optional<pid_t> ProcessInfo::responsiblePID(pid_t pid) const
{
    std::lock_guard lock(s_lock);
    auto found = s_responsible.find(pid);
    if (found == s_responsible.end())
        return std::nullopt;
    return found->second;
}

void ProcessInfo::setResponsiblePID(pid_t pid, std::optional<pid_t> responsible)
{
    std::lock_guard lock(s_lock);
    if (responsible)
        s_responsible[pid] = *responsible;
    else
        s_responsible.erase(pid);
}

void ProcessInfo::clearResponsiblePIDs()
{
    std::lock_guard lock(s_lock);
    s_responsible.clear();
}

std::string ProcessInfo::currentExecutablePath()
{
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string ProcessInfo::makeArgumentArea(const std::string& executablePath, const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment)
{
    std::string area;
    auto count = static_cast<uint32_t>(arguments.size());
    for (int shift = 0; shift < 32; shift += 8)
        area.push_back(static_cast<char>(count >> shift));
    area.append(executablePath).push_back('\0');
    for (const auto* list : {&arguments, &environment})
        for (const std::string& piece : *list)
            area.append(piece).push_back('\0');
    return area;
}

bool ProcessInfo::environmentHasVariable(const std::string& name)
{
    return std::getenv(name.c_str()) != nullptr;
}

} // namespace platform::system

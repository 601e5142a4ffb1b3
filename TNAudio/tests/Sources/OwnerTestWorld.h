// OwnerTestWorld: a scripted process tree and running applications, with the store and the owner mapping over them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "TNAudioHostAppMapping.h"
#include "TNAudioRunningApplicationStore.h"
#include "frmks/HDX/tests/Processes/ProcessTestSupport.h"

namespace sourcestesting {

// One scripted process: a start time in whole seconds (0 for none is not
// allowed: such a process would read as gone).
struct Proc {
    // Has no usable default; a test gives each process its own. Parent 1 is launchd, so a process
    // without a stated parent hangs directly below the root of the tree.
    int32_t pid = 0;
    std::string name {};
    std::string executable {};
    int32_t parent = 1;
    std::optional<int32_t> group {};       // Nothing: leads its own.
    std::optional<int32_t> guardian {};
    int64_t started = 1000;
    std::optional<std::string> argumentArea {};
};

// An empty executable string becomes no path at all, which lets a test describe a process whose
// path is not known.
inline platform::system::ProcessInfoTable::Row row(const Proc& proc)
{
    platform::system::ProcessInfoTable::Row row;
    row.pid = proc.pid;
    row.commandName = proc.name;
    row.executablePath = proc.executable.empty() ? std::nullopt : std::optional(proc.executable);
    row.parentPID = proc.parent;
    row.responsiblePID = proc.guardian;
    row.startTime = std::chrono::system_clock::time_point(std::chrono::seconds(proc.started));
    row.processGroupID = proc.group;
    row.argumentArea = proc.argumentArea;
    return row;
}

// The name comes last here because it is optional, while the snapshot takes it third, before the
// bundle path.
inline RunningApplicationSnapshot snapshot(int32_t pid, std::optional<std::string> bundleID, std::optional<std::string> bundlePath,
    std::string executable, std::optional<std::string> name = std::nullopt)
{
    return {pid, std::move(bundleID), std::move(name), std::move(bundlePath), std::move(executable), false};
}

class OwnerTestWorld {
public:
    // Processes and applications are scripted separately: a pid given in one list is not added to
    // the other, so a test can have either without its counterpart.
    OwnerTestWorld(const std::vector<Proc>& procs, const std::vector<RunningApplicationSnapshot>& applications)
        : m_processes({}, {})
    {
        for (const Proc& proc : procs)
            m_processes.table->add(row(proc));
        store.store(applications);
    }
    void add(const Proc& proc) { m_processes.table->add(row(proc)); }
    void remove(int32_t pid) { m_processes.table->remove(pid); }

    // The callback only counts, so a test can tell from waitsBegun whether a lookup began to wait.
    TNAudioHostAppMapping::Owner owner(int32_t pid)
    {
        return mapping.owningApplication(pid, parents, [this] { ++waitsBegun; });
    }
    // The default start time equals that of Proc. A process scripted with another one needs the
    // same value passed here, or the identity will not be its own.
    ProcessIdentity identity(int32_t pid, int64_t started = 1000) const { return {pid, started, 0}; }

    TNAudioRunningApplicationStore store;
    // Declared after the store because it is constructed from it.
    TNAudioHostAppMapping mapping {store};
    TNAudioHostAppMapping::ParentMap parents;
    int waitsBegun = 0;

private:
    ScriptedProcesses m_processes;
};

} // namespace sourcestesting

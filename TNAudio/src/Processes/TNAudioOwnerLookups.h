// TNAudioOwnerLookups: what the process manager asks about who owns a sound: running applications, the source set of one pass, owners.
#pragma once

// The manager's gathering step, its lookups and its start-up reach the
// running-application snapshots, the helper-to-host mapping and the
// source-set build only through this interface, so the implementation that
// reads the kernel's process tree can be installed from a layer above. It
// keeps its own tables (snapshots, identities, the per-identity sources, the
// host waits) and writes the manager's shared state (TNAudioProcessManager::State)
// under the manager's update lock. Until one is installed, the scripted
// stand-in (TNAudioScriptedOwnerLookups) answers.

#include <cstdint>
#include <functional>
#include <memory>

#include "ProcessIdentity.h"
#include "TNAudioProcess.h"
#include "platform/Combine/AnyCancellable.h"

class TNAudioProcessManager;

class TNAudioOwnerLookups {
public:
    virtual ~TNAudioOwnerLookups() = default;

    // The lookups every manager made from now on uses (the shared one
    // included, if it is made later); null goes back to the scripted stand-in. Any thread.
    static void install(std::shared_ptr<TNAudioOwnerLookups> lookups);
    static std::shared_ptr<TNAudioOwnerLookups> installed();

    // Main queue, once at start-up. Follows the running applications: for
    // every new list it makes and stores the snapshots, then calls `changed`
    // (which asks for a full rebuild). The subscription must not keep the manager alive.
    virtual platform::combine::AnyCancellable observeRunningApplications(TNAudioProcessManager& manager,
        std::function<void()> changed) = 0;
    // Update queue, no lock held: makes snapshots when there are none yet. May wait for the main queue.
    virtual void ensureRunningApplicationSnapshots(TNAudioProcessManager& manager) = 0;
    // Update queue, update lock held: the sources of this pass, one per owning application.
    virtual TNAudioProcessSet buildSourceProcesses(TNAudioProcessManager& manager, bool fullRebuild) = 0;
    // Any thread, update lock held: the identity of the application that owns `pid`
    // (start time zero when the process is gone).
    virtual ProcessIdentity owningApplication(TNAudioProcessManager& manager, int32_t pid) = 0;
};

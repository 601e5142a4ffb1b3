// ProcessManagerTestWorld: the simulated audio system with a process manager on scripted owner lookups, on the virtual clock.
#pragma once

// Built on the device library's process test world (two devices, a scripted
// process table). The manager is installed as the shared one, so sources'
// follow-ups reach it; its start-up pass has run when the constructor
// returns, and the build record starts empty. The Tonara debugger is active,
// so every debug line is kept.

#include <memory>
#include <string>
#include <vector>

#include "HDXProcessSource.h"
#include "MWDebugCenter.h"
#include "TNAudioProcessManager.h"
#include "TNAudioScriptedOwnerLookups.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"
#include "platform/System/PowerAssertions.h"

class ProcessManagerTestWorld : public ProcessTestWorld {
public:
    ProcessManagerTestWorld()
    {
        MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
        platform::iokit::PowerAssertions::reset();
        lookups = std::make_shared<TNAudioScriptedOwnerLookups>();
        // A process manager of this world's own: the device library's shared
        // one would keep following the first world a test program made.
        processes = HDXProcessManager::create(nullptr);
        manager = TNAudioProcessManager::create(lookups, processes);
        TNAudioProcessManager::setShared(manager);
        world.advance(std::chrono::milliseconds(200));
        lookups->clearBuilds();
        debugger()->clearLines();
    }

    ~ProcessManagerTestWorld()
    {
        // Settled first, so the manager goes on the main thread with nothing of it in flight.
        world.runUntilIdle();
        TNAudioProcessManager::setShared(nullptr);
        manager.reset();
        world.runUntilIdle();
        processes->source()->queue()->dispatchSync([] { });
        processes.reset();
        world.runUntilIdle();
        platform::iokit::PowerAssertions::reset();
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }

    // Seconds of virtual time since the earliest build this test kept, as a list.
    std::vector<double> buildTimes(platform::dispatch::TimePoint since) const
    {
        std::vector<double> times;
        for (const auto& build : lookups->builds())
            times.push_back(std::chrono::duration<double>(build.at - since).count());
        return times;
    }

    std::shared_ptr<TNAudioScriptedOwnerLookups> lookups;
    std::shared_ptr<HDXProcessManager> processes;
    std::shared_ptr<TNAudioProcessManager> manager;
};

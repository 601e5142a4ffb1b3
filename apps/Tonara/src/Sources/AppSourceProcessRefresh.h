// The application shell's process refresh, until the shell lands: hands each application source its processes.
#pragma once

#include "TNAudioProcess.h"
#include "platform/Combine/AnyCancellable.h"

class TNAudioProcessManager;

// For each process of `processes` whose application is neither ignored nor
// never captured, the application's source (found or made) gets the process
// among its own, keeping only those of its application; a source new to the
// source list joins it at the end with the positions renumbered. Sources that
// got no process keep only those still running or recently active. Main thread.
void refreshApplicationSources(const TNAudioProcessSet& processes);

// Runs the refresh with the manager's list now and after each change of it, on the main queue, until cancelled.
[[nodiscard]] platform::combine::AnyCancellable followApplicationProcesses(TNAudioProcessManager& manager);

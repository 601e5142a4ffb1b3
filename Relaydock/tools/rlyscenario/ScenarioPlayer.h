// ScenarioPlayer: runs the network device list through a script on the virtual clock and prints what it publishes.
#pragma once

#include <string>

#include "ScenarioScript.h"

namespace relaydock_scenario {

// Runs `script` from time 0 to its end over an empty audio system, a fresh
// simulated network and settings of its own, and returns the output: the
// "[Relaydock]" lines (INFO and above, DEBUG too when verbose) and each
// published set, each line after the virtual time it happened by
// ("12.30 available=[...]"). Probes follow the script's outcomes per host
// ("ready" when none is given) on the virtual clock. Makes the calling thread
// the main thread for the run; no other test world may exist meanwhile.
std::string playScenario(const Script& script);

} // namespace relaydock_scenario

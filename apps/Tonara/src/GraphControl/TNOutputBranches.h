// TNOutputBranches: where a source's graph leaves for a device: a player, the chain to a network route, or
// one output per member of an output group.
#pragma once

// Built anew on every graph pass on the graph-control queue; nothing is kept.
// Every node's uid is the graph device's node id of a local id scoped by the
// device the node serves, so two branches to different devices never share a
// node. An output group's route is copied once per branch: a route changed
// while the graph is built counts from the next pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HDXPlayer.h"
#include "TNOutputGroup.h"
#include "WLGraphComponent.h"

class HDXDevice;
class TNModelSource;
class WLNode;

// The daemon's players of a network route's device; the daemon is asked by default.
using TNDaemonPlayersOf = std::function<std::vector<HDXPlayer>(const HDXDevice&)>;

// When a player on the device plays: the sound effects while active, groups
// and network routes while the system output, the source's own selection always.
std::string_view playerRunMode(const TNModelSource& source, const HDXDevice& device);

// The branch to `target` of the graph on `graphDevice`.
WLGraphComponent outputBranch(const TNModelSource& source, const std::shared_ptr<HDXDevice>& target,
    const HDXDevice& graphDevice, std::string_view extraHash, uint32_t channelCount,
    const TNDaemonPlayersOf& daemonPlayers = {});

// One output per member of the group on `group`: network members first, then
// the local ones (each directly, or once through the group's device).
WLGraphComponent outputGroupBranch(const TNModelSource& source, const std::shared_ptr<HDXDevice>& group,
    const TNOutputGroupRoute& route, const HDXDevice& graphDevice, std::string_view extraHash,
    uint32_t channelCount);

// Delay (seconds), balance and gain, then the route's receiver; beside them,
// undelayed, the route's activity receiver.
WLGraphComponent networkRouteOutputs(const TNModelSource& source, const HDXDevice& target,
    const HDXDevice& graphDevice, std::string_view extraHash, double delay, double balance, double gain);

// Marks a node of a branch to an output group found in the output-group list.
void appendGroupSuffix(WLNode& node);

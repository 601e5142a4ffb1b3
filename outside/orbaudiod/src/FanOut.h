// FanOut: what a graph that plays to one of the daemon's virtual devices runs, when that device has players of its own.
#pragma once

#include "HDXPlayer.h"

#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orbaudiod {

// The players of the daemon's virtual devices, by device UID: where what is
// played to such a device goes (a multi-output device's members, each with
// its volume, channels and delay). A device without players keeps what is
// played to it.
using DevicePlayers = std::map<std::string, std::vector<HDXPlayer>>;

// The players a virtual device's configuration (as a client sent it) lists;
// entries that do not read are left out.
std::vector<HDXPlayer> playersOf(const platform::foundation::Dictionary& config);

// The description to run for a graph's `description`: each player node whose
// device is a virtual device with players becomes one player node per member
// (`<node uid>.fan<i>`), fed by what fed the node, at the node's volume times
// the member's, its channels carried through both mappings, its run mode the
// node's, behind a delay of the member's sync offset (`<node uid>.fan<i>.sync`,
// at most a second) where it has one. Nothing when no node plays to such a
// device, or the description does not read. `fanned` receives the virtual
// devices whose players took the place of a node.
std::optional<platform::foundation::Value> fannedOut(
    const platform::foundation::Value& description, const DevicePlayers& players, std::set<std::string>& fanned);

} // namespace orbaudiod

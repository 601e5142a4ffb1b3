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

// Where what the daemon's graphs play to one of its virtual devices is heard,
// by device UID: the addresses of the receivers that feed the captures of it.
using DeviceListeners = std::map<std::string, std::set<std::string>>;

// The captures in graph `graphUID`'s `description` of everything played on a
// device of `hosted` (a source node of the device's output that leaves the
// processes it names out): each is heard through a receiver
// `<source uid>.played` of this graph, whose address this answers.
DeviceListeners listenersOf(const platform::foundation::Value& description, const std::string& graphUID, const std::set<std::string>& hosted);

// The description to run so that the captures of the daemon's virtual devices
// hear what its own graphs play to them, as a device that a player runs has
// it in its output: each capture `listenersOf` finds gets its receiver,
// linked into the source node; each player node to a device of `hosted` gets
// a volume node at the player's volume (`<player uid>.heard`), fed as the
// player is, that sends (`<player uid>.heard<i>`) to every receiver of that
// device in another graph. Nothing when neither is needed, or the
// description does not read. `feeds` receives what was added, so that a
// change of it can be told from a change of the listeners elsewhere.
std::optional<platform::foundation::Value> withDeviceFeeds(const platform::foundation::Value& description, const std::string& graphUID,
    const std::set<std::string>& hosted, const DeviceListeners& listeners, std::string& feeds);

} // namespace orbaudiod

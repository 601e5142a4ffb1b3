// TNGraphIdentifiers: the texts that name graph control's graphs and nodes, for the daemon and for the graphs' own ports.
#pragma once

// Identifiers are rebuilt on every pass and every description, so they are
// plain functions of a few texts. Each embeds the application's process
// identifier, which keeps the graphs of two runs apart in the daemon; the
// references' hashes keep two devices of one name apart. Any thread.

#include <string>
#include <string_view>

class HDXDevice;
class TNModelSource;

// What an identifier reads of a source and of a device.
struct TNGraphSourceIdentity {
    std::string name;
    std::string uid;
};
struct TNGraphDeviceIdentity {
    std::string name;
    std::string reference; // the persistent reference text; empty when the device has none
};
TNGraphSourceIdentity graphIdentity(const TNModelSource& source);
TNGraphDeviceIdentity graphIdentity(const HDXDevice& device);

inline constexpr std::string_view kWLGraphPrefix = "WLGraph:";
inline constexpr std::string_view kWLNodePrefix = "WLNode:";

// A name as it may stand in an identifier: white space and line ends trimmed
// from both ends, "_" when nothing is left, every "/" turned into "-".
std::string graphIdentifierNamePiece(std::string_view name);
// "::" + the process identifier + "::", computed once.
const std::string& graphIdentifierProcessPiece();

// A source's graph on one device.
std::string graphUIDFor(const TNGraphDeviceIdentity& device, const TNGraphSourceIdentity& source);
std::string graphUIDFor(const HDXDevice& device, const TNModelSource& source);
// The system output source's graph on a device.
std::string graphUIDFor(const HDXDevice& device);
// A source's one graph shared by several devices, and its receiver node.
std::string sharedGraphUIDFor(const TNGraphSourceIdentity& source);
std::string sharedGraphUIDFor(const TNModelSource& source);
std::string sharedReceiverNodeUIDFor(const TNGraphSourceIdentity& source);
std::string sharedReceiverNodeUIDFor(const TNModelSource& source);
// Where senders reach the shared graph's receiver: "graph://<graph>/<node>".
std::string sharedReceiverAddressFor(const TNGraphSourceIdentity& source);
std::string sharedReceiverAddressFor(const TNModelSource& source);
// The graph that keeps applications captured on a device where they have no graph.
std::string holderGraphUIDFor(const TNGraphDeviceIdentity& device);
std::string holderGraphUIDFor(const HDXDevice& device);

// One node of a source's graph on a device. `extraHash` tells otherwise
// equal nodes apart ("shared" in a shared graph, empty in a per-device one).
// The source's name enters the hash as stored, the visible parts sanitised.
std::string nodeIDWithDevice(const TNGraphSourceIdentity& source, const TNGraphDeviceIdentity& device,
    std::string_view localName, std::string_view extraHash);
std::string nodeIDWithDevice(const TNModelSource& source, const HDXDevice& device, std::string_view localName,
    std::string_view extraHash);
// A node's local name made specific to the device it serves: role-<name>-<hash of the reference>.
std::string deviceScopedNodeLocalID(std::string_view role, const TNGraphDeviceIdentity& device);
std::string deviceScopedNodeLocalID(std::string_view role, const HDXDevice& device);

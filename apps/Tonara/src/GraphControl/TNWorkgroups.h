// TNWorkgroups: the workgroup a source's graph joins in the daemon, and the device named as that workgroup's
// player.
#pragma once

// Graphs with the same identifier form one workgroup. A workgroup gets its
// device as player only while some graph of it plays to that very device.
// The policy step keeps a running graph's on-demand flag and player current;
// it runs on the update queue, where the controllers table is read.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HDXDeviceReference.h"

class HDXDevice;
class TNGraphController;
class WLNode;
class WLRemoteGraph;

namespace platform::defaults {
class UserDefaults;
}

inline constexpr const char* TNDisableWorkgroupsKey = "TNDisableWorkgroups";

// Enabled unless the defaults hold true under "TNDisableWorkgroups".
bool readWorkgroupsEnabled(platform::defaults::UserDefaults& defaults);
// The application's reading, made once on first use and kept for the process.
bool workgroupsEnabled();
// Tests: answers `enabled` in place of the application's reading; none gives the reading back.
void setWorkgroupsEnabledInstead(std::optional<bool> enabled);

// Frame count and sample rate of a shared graph's workgroup.
using TNWorkgroupFormat = std::pair<uint32_t, double>;

// "workgroup:<process>:<hash of the device's reference>[:<frames>@<whole Hz>]".
std::string workgroupIdentifierText(
    int64_t processID, const HDXDevice& device, const std::optional<TNWorkgroupFormat>& format);
// This process's identifier for the device; none while workgroups are off.
std::optional<std::string> workgroupIdentifier(
    const HDXDevice& device, const std::optional<TNWorkgroupFormat>& format);

// The controller's workgroup device, when a graph of its workgroup (another
// controller's, then `pendingNodes` or else its own graph's) has a player on it.
std::optional<HDXDeviceReference> workgroupPlayerReferenceFor(const TNGraphController& controller,
    const std::optional<std::vector<std::shared_ptr<WLNode>>>& pendingNodes = std::nullopt);

// Brings the remote graph's on-demand flag and workgroup player up to date
// and tells the daemon; nothing is sent when neither changed. A player found
// earlier is kept unless `mayClearWorkgroupPlayer`. A refused update leaves
// the graph's values as they were, so that the next pass sends it again.
void applyGraphPolicies(
    TNGraphController& controller, WLRemoteGraph& remoteGraph, bool mayClearWorkgroupPlayer);
// The same for the controller's own remote graph, while it is connected.
void applyWorkgroupPolicies(TNGraphController& controller);

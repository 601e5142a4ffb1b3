// TNOutputBranches: players, network-route chains and output-group members at the end of a source's graph.
#include "TNOutputBranches.h"

#include <algorithm>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "HDXSampleOperations.h"
#include "KSAudiodClient.h"
#include "RLYMirrorGraph.h"
#include "RLYNetworkDevice.h"
#include "TNAudio.h"
#include "TNChannelMappings.h"
#include "TNDeviceModelSource.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceDevices.h"
#include "TNOutputGroupList.h"
#include "TNOutputRouteLatencyLedger.h"
#include "WLIONodes.h"
#include "WLStereoNodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

bool isSoundEffects(const TNModelSource& source)
{
    return dynamic_cast<const TNFXDeviceModelSource*>(&source) != nullptr;
}

// The role and the served device form the local id, and the graph device scopes the result. Two
// nodes for the same served device in one graph therefore need different roles, or a different
// extra hash.
std::string branchNodeUID(const TNModelSource& source, const HDXDevice& graphDevice, std::string_view role,
    const HDXDevice& served, std::string_view extraHash)
{
    return nodeIDWithDevice(source, graphDevice, deviceScopedNodeLocalID(role, served), extraHash);
}

double gainOf(double scalar)
{
    return HDXConvertScalarToGain(static_cast<float>(scalar));
}

// Fills in the settings of a player that stands alone. outputGroupBranch later replaces run mode,
// volume and sync offset for direct members, so a new default here reaches them only if it is not
// one of those three.
HDXPlayer playerFor(const TNModelSource& source, const HDXDevice& target, const HDXDevice& graphDevice,
    std::string_view extraHash, uint32_t channelCount)
{
    HDXPlayer player;
    player.setUID(branchNodeUID(source, graphDevice, "player", target, extraHash));
    player.setDeviceReference(target.reference());
    player.setRunMode(playerRunMode(source, target));
    // Only the virtual volume is applied; the device's own volume is not part of this gain.
    player.setVolume(gainOf(virtualVolume(target)));
    player.setChannelMappings(playerChannelMappings(channelCount, target));
    player.setSyncOffset(0);
    return player;
}

// The node takes over the player's uid, so player and node always carry the same id.
WLGraphComponent playerNode(const HDXPlayer& player)
{
    auto node = std::make_shared<WLPlayerNode>(player);
    (void)node->setUID(player.uid());
    return WLGraphComponent(node);
}

} // namespace

// The order of the tests matters: sound effects run while active on every device, and groups and
// network routes never reach the comparison with the selection.
std::string_view playerRunMode(const TNModelSource& source, const HDXDevice& device)
{
    if (isSoundEffects(source))
        return HDXRunModeWhenActive;
    if (isDeviceGroup(device) || isRLYDevice(device))
        return HDXRunModeWhenDefault;
    // Tested before the selection, so such a Bluetooth device runs only while active even when the
    // user has selected it.
    if (device.isBluetooth() && device.hasVolume() && !device.isAirPods())
        return HDXRunModeWhenActive;
    const DevicePtr selected = resolved(selectedDevice(source));
    // The comparison is by object identity with the resolved selection. Another object for the
    // same device would get the when-default mode, so pass the resolved one.
    return selected.get() == &device ? HDXRunModeAlways : HDXRunModeWhenDefault;
}

WLGraphComponent networkRouteOutputs(const TNModelSource& source, const HDXDevice& target,
    const HDXDevice& graphDevice, std::string_view extraHash, double delay, double balance, double gain)
{
    auto uid
        = [&](std::string_view role) { return branchNodeUID(source, graphDevice, role, target, extraHash); };

    auto sync = std::make_shared<WLSyncNode>();
    (void)sync->setUID(uid("playerSync"));
    WLGraphComponent syncPart(sync);
    // The delay node counts in milliseconds.
    syncPart.parameters().set("delay", WLParameterValue::Double(delay * 1000));

    auto balanceNode = std::make_shared<WLBalanceNode>();
    (void)balanceNode->setUID(uid("rlyBalance"));
    WLGraphComponent balancePart(balanceNode);
    balancePart.parameters().set("balance", WLParameterValue::Double(balance));
    // Balance 0 changes nothing, so the part is marked empty, as the gain part is at exactly 1.
    // Both comparisons are exact: a gain of 0.999 keeps its node.
    balancePart.empty(balance == 0);

    auto gainNode = std::make_shared<WLVolumeNode>();
    (void)gainNode->setUID(uid("rlyGain"));
    WLGraphComponent gainPart(gainNode);
    gainPart.parameters().set("gain", WLParameterValue::Double(gain));
    gainPart.empty(gain == 1);

    auto sender = std::make_shared<WLSenderNode>(RLYMirrorGraph::receiverAddress(target, false));
    (void)sender->setUID(uid("rlySender"));

    // The activity address depends on the daemon's process id, so the id is asked for on each
    // build and not kept.
    const int32_t daemonProcess = KSAudiodClient::sharedClient()->processID();
    auto activity
        = std::make_shared<WLSenderNode>(RLYMirrorGraph::activityReceiverAddress(target, daemonProcess));
    (void)activity->setUID(uid("rlyActivity"));

    // Activity sits beside the chain, so balance and gain, like the delay, act on the audio sender
    // alone.
    return Outputs(
        {Chain({syncPart, balancePart, gainPart, WLGraphComponent(sender)}), WLGraphComponent(activity)});
}

WLGraphComponent outputGroupBranch(const TNModelSource& source, const DevicePtr& group,
    const TNOutputGroupRoute& route, const HDXDevice& graphDevice, std::string_view extraHash,
    uint32_t channelCount)
{
    if (!group)
        return WLGraphComponent();
    const double rate = group->sampleRate();
    double networkDelay = 0;
    // When the route absorbs the local side, network members get only their own offsets. Otherwise
    // they are also held back by the estimated latency of the local output, to stay in step with
    // it.
    if (!route.absorbsLocalRoute) {
        TNOutputRouteLatencyLedger ledger;
        // Keeps a group that reports rate 0 from handing the ledger a rate below 1.
        ledger.sampleRate = std::max(rate, 1.0);
        ledger.frameCount = TNAudio::shared()->framesForRate(rate);
        ledger.includesLocalOutput = route.hasReachableLocalMember();
        ledger.localRoute = route.localRoute;
        ledger.draftsWorkgroup = route.draftsWorkgroup;
        networkDelay = ledger.estimatedLatency();
    }

    std::vector<WLGraphComponent> outputs;
    // This pass takes the network members and the one below the local ones; members without a
    // device are skipped in both.
    for (const TNOutputGroupMember& member : route.members) {
        if (!member.device || !isRLYDevice(*member.device))
            continue;
        // The member's offset and the shared delay add up in seconds: 0.02 and 0.05 give 0.07,
        // which the sync node receives as 70 ms.
        outputs.push_back(networkRouteOutputs(source, *member.device, graphDevice, extraHash,
            member.syncOffset + networkDelay, group->balance() * member.device->balance(),
            member.volume * group->volume()));
    }

    if (route.localRoute == TNOutputGroupLocalRoute::direct) {
        // A group without a volume of its own leaves its members' volume (and ignores its mute).
        const double groupGain = !group->hasVolume() ? 1.0 : gainOf(group->isMuted() ? 0.0 : group->volume());
        // Looked up once for the group and applied to every direct member, in place of the
        // member's own virtual volume.
        const double virtualGain = gainOf(virtualVolume(*group));
        for (const TNOutputGroupMember& member : route.members) {
            if (!member.device || isRLYDevice(*member.device))
                continue;
            HDXPlayer player = playerFor(source, *member.device, graphDevice, extraHash, channelCount);
            // Direct members run always, whatever playerRunMode said for the single device; the
            // sound effects keep running only while active.
            player.setRunMode(isSoundEffects(source) ? HDXRunModeWhenActive : HDXRunModeAlways);
            // The three factors multiply: member volume 0.5, group gain 0.5 and virtual gain 1
            // give 0.25.
            player.setVolume(member.volume * groupGain * virtualGain);
            // The route's alignment comes on top of the member's own offset, so members keep their
            // distance from each other.
            player.setSyncOffset(member.syncOffset + route.localLatencyAlignment);
            outputs.push_back(playerNode(player));
        }
    } else {
        // One player on the group's device serves the local members together, with the defaults
        // from playerFor left as they are.
        outputs.push_back(playerNode(playerFor(source, *group, graphDevice, extraHash, channelCount)));
    }
    return WLGraphComponent(std::move(outputs));
}

WLGraphComponent outputBranch(const TNModelSource& source, const DevicePtr& target,
    const HDXDevice& graphDevice, std::string_view extraHash, uint32_t channelCount,
    const TNDaemonPlayersOf& daemonPlayers)
{
    if (!target)
        return WLGraphComponent();
    if (isRLYDevice(*target)) {
        // The caller's lookup replaces the question to the daemon when one is given. If the daemon
        // has at least one player for the route's device, the route is served by a player like an
        // ordinary device.
        const bool hosted = daemonPlayers ? !daemonPlayers(*target).empty() : !players(*target).empty();
        if (hosted)
            return playerNode(playerFor(source, *target, graphDevice, extraHash, channelCount));
        // No delay and gain 1: a route on its own has no other member to wait for, and its gain
        // part stays empty.
        return networkRouteOutputs(source, *target, graphDevice, extraHash, 0, target->balance(), 1.0);
    }
    if (isDeviceGroup(*target)) {
        // The list's lock is let go before the route's is taken: the two are never held together.
        std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithDevice(target);
        // The route returned here is a temporary that lives until the call ends, so the branch
        // must not keep references into it.
        if (group)
            return outputGroupBranch(source, target, group->route(), graphDevice, extraHash, channelCount);
    }
    // Reached by ordinary devices and by a group device that no group in the list claims.
    return playerNode(playerFor(source, *target, graphDevice, extraHash, channelCount));
}

// Each call appends again, so call it once per node: a second call would give "-group-group".
void appendGroupSuffix(WLNode& node)
{
    (void)node.setUID(node.uid() + "-group");
}

// TNWorkgroups: workgroup identifiers, the workgroup player and the policy step of a running graph.
#include "TNWorkgroups.h"

#include <atomic>

#include <unistd.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "KSAudiodClient.h"
#include "SourceOptionsRegistry.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphController.h"
#include "TNModelSourceEffectNodes.h"
#include "TNWorkgroupDevices.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "platform/Defaults/UserDefaults.h"

bool readWorkgroupsEnabled(platform::defaults::UserDefaults& defaults)
{
    const std::optional<platform::foundation::Value> value = defaults.objectForKey(TNDisableWorkgroupsKey);
    // A stored value without a boolean reading counts like a missing one and leaves workgroups on.
    return !(value && value->boolean().value_or(false));
}

namespace {

// -1: the application's reading; 0 or 1: the value a test set in its place.
std::atomic<int> s_enabledInstead {-1};

} // namespace

bool workgroupsEnabled()
{
    // Asked before the static below, so a test can change the answer even after the application's
    // reading was made.
    if (const int instead = s_enabledInstead.load(); instead >= 0)
        return instead == 1;
    static const bool enabled
        = readWorkgroupsEnabled(*platform::defaults::UserDefaults::suite(SourceOptionsRegistry::kSuiteName));
    return enabled;
}

void setWorkgroupsEnabledInstead(std::optional<bool> enabled)
{
    s_enabledInstead.store(enabled ? (*enabled ? 1 : 0) : -1);
}

std::string workgroupIdentifierText(
    int64_t processID, const HDXDevice& device, const std::optional<TNWorkgroupFormat>& format)
{
    // For example, process 812, hash ab12 and the format 512 at 44100.5 give
    // "workgroup:812:ab12:512@44100", the same text as 512 at 44100.
    std::string text = "workgroup:" + std::to_string(processID) + ":" + uidHash(device.reference().string());
    if (format) {
        // The rate's fraction is dropped, not rounded.
        text += ":" + std::to_string(format->first) + "@"
            + std::to_string(static_cast<int64_t>(format->second));
    }
    return text;
}

std::optional<std::string> workgroupIdentifier(
    const HDXDevice& device, const std::optional<TNWorkgroupFormat>& format)
{
    if (!workgroupsEnabled())
        return std::nullopt;
    return workgroupIdentifierText(getpid(), device, format);
}

namespace {

// Compares device uids, not whole references; nodes that are not players fail the cast and are
// passed over.
bool playsTo(const std::vector<std::shared_ptr<WLNode>>& nodes, const std::string& deviceUID)
{
    for (const auto& node : nodes) {
        const auto* player = dynamic_cast<const WLPlayerNode*>(node.get());
        if (player && player->player().deviceReference().deviceUID() == deviceUID)
            return true;
    }
    return false;
}

std::vector<std::shared_ptr<WLNode>> graphNodes(const TNGraphController& controller)
{
    return controller.graph() ? controller.graph()->nodes() : std::vector<std::shared_ptr<WLNode>>();
}

} // namespace

std::optional<HDXDeviceReference> workgroupPlayerReferenceFor(const TNGraphController& controller,
    const std::optional<std::vector<std::shared_ptr<WLNode>>>& pendingNodes)
{
    if (!workgroupsEnabled())
        return std::nullopt;
    const std::shared_ptr<HDXDevice> device = resolved(controller.workgroupDevice());
    // A missing workgroup uid has to stop here: in the loop below, two controllers without one
    // would compare equal and pass for one workgroup.
    if (!isWorkgroupDraftable(device) || !controller.workgroupUID())
        return std::nullopt;
    const std::optional<std::string> uid = device->deviceUID();
    if (!uid)
        return std::nullopt;

    // This controller is left out of the loop because its own nodes may be about to change:
    // `pendingNodes`, when given, count in place of the running graph's. The order of the sets
    // does not affect the result, since a match in any of them returns the same device reference.
    std::vector<std::vector<std::shared_ptr<WLNode>>> sets;
    for (const auto& [key, other] : TNGraphController::controllers()) {
        if (other && other.get() != &controller && other->workgroupUID() == controller.workgroupUID())
            sets.push_back(graphNodes(*other));
    }
    sets.push_back(pendingNodes ? *pendingNodes : graphNodes(controller));
    for (const auto& nodes : sets) {
        if (playsTo(nodes, *uid))
            return HDXDeviceReference::initWithString(device->reference().string());
    }
    return std::nullopt;
}

namespace {

bool sameReference(const std::optional<HDXDeviceReference>& a, const std::optional<HDXDeviceReference>& b)
{
    // Two missing references are equal. The strings are read only when both hold a value, because
    // the first comparison has already failed when just one does.
    return a.has_value() == b.has_value() && (!a || a->string() == b->string());
}

void setPlayerReference(WLRemoteGraph& graph, const std::optional<HDXDeviceReference>& reference)
{
    if (reference) {
        const platform::foundation::Value text = reference->value();
        graph.setWorkgroupPlayerReference(&text);
    } else {
        graph.setWorkgroupPlayerReference(nullptr);
    }
}

} // namespace

void applyGraphPolicies(
    TNGraphController& controller, WLRemoteGraph& remoteGraph, bool mayClearWorkgroupPlayer)
{
    // Without a model the graph counts as on demand.
    const bool onDemand = !(controller.model()
        && hostsKeepAliveAudioUnitsWithDevice(
            *controller.model(), controller.device(), controller.isSharedGraph()));
    // When clearing is not allowed, a search that finds nothing falls back on the player already
    // set, so the comparison further down sees no change of player.
    std::optional<HDXDeviceReference> reference = workgroupPlayerReferenceFor(controller);
    if (!reference && !mayClearWorkgroupPlayer)
        reference = remoteGraph.workgroupPlayerReference();

    const std::shared_ptr<WLGraph>& graph = remoteGraph.graph();
    // Without a graph there is no flag to compare, so it counts as unchanged and only a different
    // player can lead to an update.
    const bool wasOnDemand = graph ? graph->isOnDemand() : onDemand;
    const std::optional<HDXDeviceReference> previous = remoteGraph.workgroupPlayerReference();
    if (wasOnDemand == onDemand && sameReference(previous, reference))
        return;

    // The new values go onto the remote graph before the call because the daemon client is handed
    // that graph, not the values. The old ones were read above so that a refusal can put them
    // back.
    if (graph)
        graph->setOnDemand(onDemand);
    setPlayerReference(remoteGraph, reference);
    if (!TNGraphController::daemonClient()->updateGraph(&remoteGraph)) {
        // What the daemon refused is not what it plays: the next pass finds the change again and resends it.
        if (graph)
            graph->setOnDemand(wasOnDemand);
        setPlayerReference(remoteGraph, previous);
    }
}

void applyWorkgroupPolicies(TNGraphController& controller)
{
    const std::shared_ptr<WLRemoteGraph> remoteGraph = controller.remoteGraph();
    // Clearing is allowed here, so a connected graph loses its player once no graph of its
    // workgroup plays to the device.
    if (remoteGraph && remoteGraph->isConnected())
        applyGraphPolicies(controller, *remoteGraph, true);
}

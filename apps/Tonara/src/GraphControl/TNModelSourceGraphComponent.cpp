// TNModelSourceGraphComponent: a source's graph laid out stage by stage: input, activity, effects, levels,
// own audio, meter and outputs.
#include "TNModelSourceGraphComponent.h"

#include <algorithm>
#include <string>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioDucking.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXProcessReferenceWith.h"
#include "HDXSource.h"
#include "KSAudiodClient.h"
#include "PXAudioUnitNode.h"
#include "RLYMirrorGraph.h"
#include "RLYNetworkDevice.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioUnitPolicy.h"
#include "TNChannelMappings.h"
#include "TNDeviceModelSource.h"
#include "TNEffectModel.h"
#include "TNGraphEffectRules.h"
#include "TNGraphIdentifiers.h"
#include "TNMeterController.h"
#include "TNMeterTargets.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceEffectNodes.h"
#include "TNModelSourceLatency.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNModelSourceTopology.h"
#include "TNOutputBranches.h"
#include "TNOutputGroupList.h"
#include "TNProxyPlayers.h"
#include "VLAUInstance.h"
#include "VolumeController.h"
#include "WLAudioUnitNode.h"
#include "WLDerazUzodeNode.h"
#include "WLIONodes.h"
#include "WLVolumeNode.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Dictionary.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;
using platform::foundation::Value;

constexpr const char* kProxyPlayerProcessName = "Tonara Proxy Player";
constexpr const char* kOwnBundleID = "com.velmora.tonara";
constexpr const char* kSoundServerProcessName = "systemsoundserverd";
constexpr double kRedirectMuteSmoothing = 0.25;
constexpr double kDuckSmoothing = 0.1;
constexpr int64_t kActivityMeterFalloff = 50;

const TNAppModelSource* applicationOf(const TNModelSource& source)
{
    return dynamic_cast<const TNAppModelSource*>(&source);
}

bool isOutputSource(const TNModelSource& source)
{
    return dynamic_cast<const TNOutputDeviceModelSource*>(&source) != nullptr;
}

// What one description reads of the source and its devices, each once.
struct Reading {
    // graphComponent fills the first five members by position, so their order must not change; the
    // rest start at neutral values and are set there one by one.
    TNModelSource& source;
    DevicePtr device;
    bool isShared;
    double smoothing;
    // "shared" in the shared graph and empty in a device graph, so that the same local name gives
    // different node uids when both graphs belong to one device.
    std::string extraHash;
    // Zero while muted, whatever the volume is.
    float volumeGain = 1;
    // The volume controller's pending duration if it has one, else `smoothing`.
    double muteSmoothing = 0;
    bool muted = false;
    bool needsShared = false;
    // Whether the shared graph, rather than the device graphs, carries levels, meter and outputs.
    bool sharedPlays = false;
    uint32_t channels = 2;
    std::vector<DevicePtr> targets;
    // Read only for ducking, and only when `targets` is empty.
    DevicePtr primaryTarget;
    // The capture only listens and the original sound keeps playing; never set for a shared graph.
    bool untouched = false;
    bool mixdownCapture = false;
    // These three decide which stages the graph gets; a stage whose flag is false returns an empty
    // component.
    bool hostsEffects = false;
    bool hostsLevels = false;
    bool playsOutput = false;

    // While the tap is active the level stage keeps its nodes even at neutral values.
    bool tapActive() const { return source.tapActivity() && source.tapActivity()->isActive(); }
    std::string nodeID(std::string_view localName) const
    {
        return nodeIDWithDevice(source, *device, localName, extraHash);
    }
};

WLGraphComponent node(std::shared_ptr<WLNode> made, const std::string& uid)
{
    WLGraphComponent component(std::move(made));
    component.id(uid);
    return component;
}

WLGraphComponent volumeNode(const std::string& uid, const Value& gain, const std::optional<Value>& smoothing)
{
    WLGraphComponent component = node(std::make_shared<WLVolumeNode>(), uid);
    component.parameters().set("gain", gain);
    // Without a smoothing value the parameter stays unset, so the node's own default applies.
    if (smoothing)
        component.parameters().set("smoothingDuration", *smoothing);
    return component;
}

WLGraphComponent senderNode(const std::string& address, const std::string& uid)
{
    return node(std::make_shared<WLSenderNode>(address), uid);
}

WLGraphComponent receiverNode(const std::string& uid, const HDXDevice& device)
{
    WLGraphComponent component = node(std::make_shared<WLReceiverNode>(), uid);
    component.parameters().set("deviceReference", WLParameterValue::String(device.reference().string()));
    return component;
}

// No lead-out where nothing has a tail to play out, nor where Bluetooth may stop at once.
double leadoutFor(TNModelSource& source, const DevicePtr& device)
{
    if (device->isBluetooth() && TNAudio::shared()->onDemandBluetoothAudio())
        return 0;
    if (!needsAudioUnitLeadout(source, device))
        return 0;
    // An Audio Unit on a Bluetooth device whose audio is not on demand gets 2, on any other device
    // 5.
    return device->isBluetooth() ? 2.0 : 5.0;
}

void setProcessReferences(HDXSource& captured, const std::vector<HDXProcessReference>& references)
{
    platform::foundation::Array texts;
    for (const HDXProcessReference& reference : references)
        texts.append(Value(reference.string()));
    // An empty vector is still passed on as an empty list, not as null.
    const Value list(texts);
    captured.setProcessReferences(&list);
}

WLGraphComponent sourceNode(
    const HDXSource& captured, const std::string& uid, const DevicePtr& device, double leadout)
{
    WLGraphComponent component = node(std::make_shared<WLSourceNode>(captured), uid);
    component.parameters()
        .set("leadout", WLParameterValue::Double(leadout))
        .set("channelCount", WLParameterValue::UInt32(device->channelCount()));
    return component;
}

// One process's audio on the device, muted there.
WLGraphComponent processSourceNode(
    const Reading& reading, const HDXProcessReference& process, std::string_view localName)
{
    // The extra hash is empty because both callers, the input and own audio stages, come here only
    // for device graphs.
    const std::string uid = nodeIDWithDevice(reading.source, *reading.device, localName, "");
    HDXSource captured;
    captured.setUID(uid);
    captured.setExclusive(false);
    captured.setDeviceReference(HDXReference(*reading.device, false));
    captured.setMutingMode(HDXMutingModeAlways);
    const std::vector<HDXChannelMappingPtr> mappings
        = sourceChannelMappings(reading.channels, *reading.device);
    captured.setChannelMappings(mappings);
    setProcessReferences(captured, {process});
    return sourceNode(captured, uid, reading.device, leadoutFor(reading.source, reading.device));
}

// The capture of the source's own audio on its device: the whole input of an input device, or the
// processes of an application or of the sound effects at an output.
std::optional<HDXSource> captureSource(const Reading& reading)
{
    const DevicePtr& device = reading.device;
    // When the device has a USB counterpart, the capture, its on-demand setting and its channel
    // mappings all follow that one, while the node's uid stays tied to the graph's device.
    DevicePtr captured = device->airPodsMaxUSBDevice();
    if (!captured)
        captured = device;
    HDXSource made;
    made.setUID(reading.nodeID("source"));
    made.setDeviceReference(HDXReference(*captured, onDemandFor(reading.source, captured)));
    // An input is captured whole and goes on unmuted; an output is captured by its listed
    // processes.
    if (captured->isInput()) {
        made.setExclusive(true);
        made.setMutingMode(HDXMutingModeNever);
    } else {
        std::vector<HDXProcessReference> processes;
        if (const TNAppModelSource* application = applicationOf(reading.source))
            processes = application->captureReferences();
        else if (dynamic_cast<const TNFXDeviceModelSource*>(&reading.source))
            processes.push_back(
                HDXProcessReferenceWith(std::nullopt, std::string(kSoundServerProcessName), true));
        else
            return std::nullopt;
        made.setExclusive(false);
        setProcessReferences(made, processes);
        // An untouched capture leaves the sound playing where it is, and the output stage silences
        // the graph's copy so that it is not heard twice. In all other cases the original is muted
        // and the graph has to play it.
        made.setMutingMode(reading.untouched ? HDXMutingModeNever : HDXMutingModeAlways);
    }
    const std::vector<HDXChannelMappingPtr> mappings = sourceChannelMappings(reading.channels, *captured);
    made.setChannelMappings(mappings);
    return made;
}

// The device's channels outside its current layout, played straight through; none when the layout covers
// them.
std::optional<HDXPlayer> passthroughPlayer(const Reading& reading)
{
    const DevicePtr& device = reading.device;
    if (device->isInput())
        return std::nullopt;
    const std::vector<UInt32> layout = device->preferredChannelsForCurrentLayout();
    std::vector<HDXChannelMappingPtr> mappings;
    // Channels are numbered from 1. On a device with four channels and the layout 1, 2, the
    // mappings are 3 to 3 and 4 to 4; with two channels nothing is left over and there is no
    // player.
    for (uint32_t channel = 1; channel <= device->channelCount(); ++channel) {
        if (std::find(layout.begin(), layout.end(), channel) == layout.end())
            mappings.push_back(HDXChannelMapping::create(channel, channel));
    }
    if (mappings.empty())
        return std::nullopt;
    HDXPlayer player;
    player.setUID(nodeIDWithDevice(reading.source, *device, "passthrough", ""));
    player.setDeviceReference(device->reference());
    player.setRunMode(HDXRunModeWhenActive);
    player.setSyncOffset(passthroughSyncOffsetFor(reading.source, device, TNAudio::shared()->frames()));
    player.setChannelMappings(mappings);
    return player;
}

// Half the channels of the system output's first stream (at least unity), so that a mix-down made for
// many speakers is heard at their level on two.
float mixdownGain(const Reading& reading)
{
    if (reading.isShared || !isStereoMixDownDevice(*reading.device))
        return 1.0f;
    const DevicePtr output = HDXDeviceManager::sharedDeviceManager()->defaultOutputDevice();
    if (!output)
        return 1.0f;
    const std::vector<HDXCoreBuffer> buffers = output->streamBuffers();
    // The first stream decides; the device's total channel count is used only when it reports no
    // streams.
    uint32_t count = buffers.empty() ? output->channelCount() : buffers.front().channelCount();
    // An aggregate counts no more channels than its widest output member: a first stream of 8 over
    // members of 2 and 6 gives 6, so a gain of 3. Without an output member the count stays as it
    // is.
    if (output->isAggregate()) {
        std::optional<uint32_t> widest;
        for (const DevicePtr& member : subdevices(*output)) {
            if (member && !member->isInput())
                widest = std::max(widest.value_or(0), member->channelCount());
        }
        if (widest)
            count = std::min(*widest, count);
    }
    // Eight channels give 4, two give 1, and a single one is raised from 0.5 to 1, so this gain
    // never lowers the sound.
    return std::max(0.5f * static_cast<float>(count), 1.0f);
}

double duckGain(const Reading& reading)
{
    // Without targets the primary target decides, and without that one nothing is ducked.
    if (reading.targets.empty())
        return reading.primaryTarget ? duckVolume(*reading.primaryTarget) : 1.0;
    double lowest = duckVolume(*reading.targets.front());
    // One gain serves all targets, so the most strongly ducked one sets it: volumes of 1 and 0.3
    // give 0.3.
    for (const DevicePtr& target : reading.targets)
        lowest = std::min(lowest, duckVolume(*target));
    return lowest;
}

bool meterWanted(const Reading& reading)
{
    // A graph that keeps units alive is metered even when no one asks for its levels.
    if (hostsKeepAliveAudioUnitsWithDevice(reading.source, reading.device, reading.isShared))
        return true;
    if (reading.source.meterShouldBeEnabled())
        return true;
    TNMeterController& meters = TNMeterController::shared();
    // Levels can be shown on the graph's device or on the one the selection resolves to, the same
    // places TNMeterTargets lists, so a wish at either is enough.
    return meters.isMeteringWanted(reading.source, reading.device)
        || meters.isMeteringWanted(reading.source, resolved(selectedDevice(reading.source)));
}

// Enabled effects that process, in chain order; units that only stand in for a shared graph's are left to it.
std::vector<std::shared_ptr<TNEffectModel>> chainEffects(const Reading& reading)
{
    std::vector<std::shared_ptr<TNEffectModel>> kept;
    for (const std::shared_ptr<TNEffectModel>& effect : reading.source.effects()) {
        if (effect && effectProcesses(*effect))
            kept.push_back(effect);
    }
    // Units named by dummyOnly are dropped only from a device graph whose effects run elsewhere:
    // one that feeds a shared graph, or one of a mix-down capture on a device other than the
    // mix-down device. The system output, a shared graph and the mix-down host keep the full
    // chain.
    const bool mixdownHost = reading.mixdownCapture && isStereoMixDownDevice(*reading.device);
    if (!isOutputSource(reading.source) && !reading.isShared && !mixdownHost
        && (reading.mixdownCapture || reading.needsShared)) {
        const TNAudioUnitPolicy::Set dummyOnly = TNAudioUnitPolicy::dummyOnly();
        std::erase_if(kept, [&](const std::shared_ptr<TNEffectModel>& effect) {
            // An effect without a descriptor cannot be matched and stays in.
            return effect->descriptor() && dummyOnly.count(effect->descriptor()->uid()) != 0;
        });
    }
    return kept;
}

WLGraphComponent inputStage(const Reading& reading)
{
    // A shared graph captures nothing itself; its sound comes from the "sharedSender" nodes the
    // device graphs add in their activity stage.
    if (reading.isShared)
        return node(std::make_shared<WLReceiverNode>(), sharedReceiverNodeUIDFor(reading.source));
    if (isOutputSource(reading.source)) {
        // Applications redirected to the system output arrive at the receiver; the proxy player's audio is
        // picked up where it plays.
        return Group({receiverNode(reading.nodeID("systemOutputReceiver"), *reading.device),
            processSourceNode(reading,
                HDXProcessReferenceWith(std::nullopt, std::string(kProxyPlayerProcessName), false),
                "tnProxySourceNode")});
    }
    // No capture means an empty stage; the rest of the graph is still described.
    const std::optional<HDXSource> captured = captureSource(reading);
    if (!captured)
        return WLGraphComponent();
    std::vector<WLGraphComponent> stage {sourceNode(
        *captured, reading.nodeID("source"), reading.device, leadoutFor(reading.source, reading.device))};
    const float gain = mixdownGain(reading);
    // At unity the node is left out, which is the case on every device but the mix-down one.
    if (gain != 1.0f)
        stage.push_back(
            volumeNode(reading.nodeID("mixdownCompenstation"), WLParameterValue::Float(gain), std::nullopt));
    // Muting the capture would also take away the channels outside the layout, so they are played
    // back separately. An untouched capture is not muted, and they go on by themselves.
    if (!reading.untouched) {
        if (const std::optional<HDXPlayer> player = passthroughPlayer(reading)) {
            WLGraphComponent playerNode
                = node(std::make_shared<WLPlayerNode>(*player), reading.nodeID("passthroughPlayer"));
            playerNode.parameters().set(
                "channelCount", WLParameterValue::UInt32(reading.device->channelCount()));
            // A branch beside the chain: the captured sound also goes on to the next stages.
            stage.push_back(Outputs({playerNode}));
        }
    }
    return Chain(std::move(stage));
}

WLGraphComponent activityStage(const Reading& reading)
{
    // Activity is measured in the device graphs, where the capture is; the shared graph only
    // receives what they send.
    if (reading.isShared)
        return WLGraphComponent();
    WLGraphComponent meter = node(std::make_shared<WLLevelMeterNode>(),
        TNMeterAddress::sourceActiveMeter(reading.source, *reading.device).nodeUID);
    meter.parameters().set("falloff", WLParameterValue::Int(kActivityMeterFalloff));
    // The sender sits ahead of the effects and levels, so the shared graph receives the sound
    // unprocessed and nothing is applied twice.
    WLGraphComponent toShared
        = Outputs({senderNode(sharedReceiverAddressFor(reading.source), reading.nodeID("sharedSender"))});
    // The branch is always part of the description and is only marked empty while no shared graph
    // is needed.
    toShared.empty(!reading.needsShared);
    return Chain({meter, toShared});
}

WLGraphComponent effectsStage(const Reading& reading)
{
    if (!reading.hostsEffects)
        return WLGraphComponent();
    std::vector<WLGraphComponent> stage;
    for (const std::shared_ptr<TNEffectModel>& effect : chainEffects(reading)) {
        std::shared_ptr<WLNode> made = effectNode(
            reading.source, *effect, reading.device, reading.needsShared, reading.isShared, reading.channels);
        // An effect whose node cannot be made is left out, and the others keep their order.
        if (!made)
            continue;
        WLGraphComponent component(made);
        component.parameters().set("smoothingDuration", WLParameterValue::Double(reading.smoothing));
        stage.push_back(std::move(component));
    }
    return WLGraphComponent(std::move(stage));
}

WLGraphComponent levelStage(const Reading& reading)
{
    if (!reading.hostsLevels)
        return WLGraphComponent();
    std::vector<WLGraphComponent> stage;
    const bool boost = reading.source.boost();
    // Each node below is left out at its neutral value unless the tap is active. With an active
    // tap it stays, so that a later change of boost, volume or mute only alters a parameter and
    // need not add a node to a running graph.
    if (reading.tapActive() || boost) {
        WLGraphComponent derazUzode
            = node(std::make_shared<WLDerazUzodeNode>(), reading.nodeID("derazUzode"));
        derazUzode.parameters().set("magicOn", WLParameterValue::Bool(boost));
        stage.push_back(std::move(derazUzode));
    }
    // While muted the gain is 0, so this node is present together with the mute node even when the
    // volume itself is at unity.
    if (reading.tapActive() || reading.volumeGain != 1.0f)
        stage.push_back(volumeNode(reading.nodeID("volume"), WLParameterValue::Float(reading.volumeGain),
            WLParameterValue::Double(reading.smoothing)));
    // A separate node lets a mute use its own smoothing, apart from that of volume changes.
    if (reading.muted || reading.tapActive())
        stage.push_back(volumeNode(reading.nodeID("mute"), WLParameterValue::Int(reading.muted ? 0 : 1),
            WLParameterValue::Double(reading.muteSmoothing)));
    // Unlike the nodes above, this one is present for every duckable source, also at a gain of 1.
    if (isVoiceOverDuckable(reading.source)) {
        const double duck = duckGain(reading);
        stage.push_back(volumeNode(reading.nodeID("voiceOverDucking"), WLParameterValue::Double(duck),
            duck < 1 ? WLParameterValue::Double(kDuckSmoothing) : WLParameterValue::Int(1)));
    }
    return Chain(std::move(stage));
}

// Whether the device's own sound reaches the system output through this graph rather than directly.
bool routesOwnAudioAround(const DevicePtr& device)
{
    // The device kind is tested first; a device group counts only when the group list knows it and
    // its local route is direct.
    if (isRLYDevice(*device))
        return true;
    if (!isDeviceGroup(*device))
        return false;
    const std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithDevice(device);
    return group && group->route().localRoute == TNOutputGroupLocalRoute::direct;
}

WLGraphComponent ownAudioStage(const Reading& reading)
{
    // Only the system output's device graph has this stage. It follows the effects and levels in
    // the chain, so those do not act on what enters here.
    if (reading.isShared || !isOutputSource(reading.source))
        return WLGraphComponent();
    std::vector<WLGraphComponent> stage;
    if (routesOwnAudioAround(reading.device))
        stage.push_back(receiverNode(reading.nodeID("systemOutputReceiverExcludedDevice"), *reading.device));
    stage.push_back(processSourceNode(reading,
        HDXProcessReferenceWith(std::string(kOwnBundleID), std::nullopt, false), "tnAudioSourceNode"));
    return Group(std::move(stage));
}

WLGraphComponent meterStage(const Reading& reading)
{
    // Only the graph that plays the output is metered. That is either the device graph or the
    // shared graph, never both, so the two do not report the same meter at once.
    if (!reading.playsOutput || !meterWanted(reading))
        return WLGraphComponent();
    // The uid comes from TNMeterAddress::levelMeter, as does the `graph` address in
    // TNMeterTargets, so the levels and their meters meet. A uid made with the extra hash would
    // not be found for a shared graph.
    return node(std::make_shared<WLLevelMeterNode>(),
        TNMeterAddress::levelMeter(reading.source, *reading.device).nodeUID);
}

WLGraphComponent outputStage(const Reading& reading)
{
    if (!reading.playsOutput)
        return WLGraphComponent();
    const std::string muteUID = reading.nodeID("redirectMute");
    const Value smoothing = WLParameterValue::Double(kRedirectMuteSmoothing);
    // Untouched sound is still heard at its origin, so it gets no branches and falls through to
    // the gain of 0 below.
    if (!reading.untouched) {
        if (auto branches
            = redirectOutputs(reading.source, reading.device, reading.channels, reading.extraHash)) {
            std::vector<WLGraphComponent> stage {Outputs(std::move(*branches))};
            // The sound is heard through the branches only: what goes on past them is silenced.
            if (!reading.isShared)
                stage.push_back(volumeNode(muteUID, WLParameterValue::Int(0), smoothing));
            return Chain(std::move(stage));
        }
    }
    // Without branches the gain is 1 only for an application on a device for which isDefaultTN
    // holds and whose capture is muted at its origin. Everything else is silenced here. The node
    // has the same uid as the one behind the branches.
    const bool heard = applicationOf(reading.source) && isDefaultTN(reading.device) && !reading.untouched;
    return volumeNode(muteUID, WLParameterValue::Int(heard ? 1 : 0), smoothing);
}

} // namespace

std::shared_ptr<WLNode> effectNode(TNModelSource& source, TNEffectModel& effect, const DevicePtr& device,
    bool needsSharedGraph, bool isSharedGraph, uint32_t channelCount)
{
    const std::shared_ptr<PXNode>& model = effect.node();
    const std::shared_ptr<WLNode> graphNode = model ? model->graphNode() : nullptr;
    // Callers take null as "no node"; the effects stage skips such an effect.
    if (!graphNode || !device)
        return nullptr;
    // Works on the model node's configuration and creates a new node from it, so each graph has
    // its own and the model's node keeps its uid.
    Value config = graphNode->config();
    const std::string uid = isSharedGraph ? sharedEffectNodeIDWithEffect(source, effect, *device)
                                          : effectNodeIDWithEffect(source, effect, *device);

    // Whether the effect's real unit runs in this graph. A shared graph always hosts; a device
    // graph does so on the mix-down device of a mix-down capture, or on the shared effect host
    // device when no shared graph is needed. hostsKeepAliveAudioUnitsWithDevice applies the same
    // rule.
    bool hosting = isSharedGraph;
    if (!hosting) {
        if (hasMixDownCapture(source) && isStereoMixDownDevice(*device))
            hosting = true;
        else
            hosting = !needsSharedGraph && source.sharedEffectHostDevice() == device;
    }

    if (const auto* given = config.dictionary()) {
        // `given` points into `config`, so the entries are copied before `config` is replaced.
        platform::foundation::Dictionary entries = *given;
        const Value* unitUUID = entries.find(WLAudioUnitNodeAudioUnitUUIDKey);
        if (!hosting && unitUUID && unitUUID->string()) {
            // Each graph that only stands in for the host runs a unit of its own.
            const std::string own = nameBasedUUID(*unitUUID->string() + "|" + uid);
            entries.set(Value(WLAudioUnitNodeAudioUnitUUIDKey), Value(own));
        }
        entries.set(Value(WLNodeUIDKey), Value(uid));
        config = Value(std::move(entries));
    }
    const bool isUnit = std::dynamic_pointer_cast<WLAudioUnitNode>(graphNode) != nullptr;
    if (hosting) {
        graphNode->setChannelCount(channelCount);
        auto unitModel = std::dynamic_pointer_cast<PXAudioUnitNode>(model);
        // The rate is adjusted only on an instance that already exists; hasInstance is asked
        // before the instance is fetched.
        if (isUnit && unitModel && unitModel->hasInstance()) {
            if (const std::shared_ptr<VLAUInstance>& instance = unitModel->auInstance())
                instance->setRateIfNecessary(graphSampleRateFor(source, device), channelCount);
        }
    }

    auto made = WLNode::createFromConfig(config);
    // A configuration no node can be made from leaves the effect out of the graph.
    if (!made)
        return nullptr;
    std::shared_ptr<WLNode> created = *made;
    if (auto unit = std::dynamic_pointer_cast<WLAudioUnitNode>(created); unit && isUnit) {
        bool wantsSilence = isKeepAliveUnit(effect) || showsEditor(effect);
        // One open editor anywhere in the source's chain makes all its units process silence, not
        // just the unit being shown.
        for (const std::shared_ptr<TNEffectModel>& other : source.effects())
            wantsSilence = wantsSilence || (other && showsEditor(*other));
        unit->setWantsToProcessSilence(wantsSilence);
    }
    (void)created->setUID(uid);
    return created;
}

std::optional<std::vector<WLGraphComponent>> redirectOutputs(
    TNModelSource& source, const DevicePtr& device, uint32_t channelCount, std::string_view extraHash)
{
    // No value means there is nowhere to send the sound; the output stage then ends with its mute
    // node alone.
    if (!device || device->isInput())
        return std::nullopt;
    const std::string extra(extraHash);
    // A proxy player takes the place of all targets. If there is no player device for this one,
    // the targets are served as usual.
    if (needsProxyPlayback(source)) {
        if (const DevicePtr player = localPlaybackPlayerDeviceFor(source, device))
            return std::vector<WLGraphComponent> {senderNode(
                proxyPlayerAddress(*player), nodeIDWithDevice(source, *device, "proxyPlayerSender", extra))};
    }

    std::vector<WLGraphComponent> branches;
    for (const DevicePtr& target : targetDevices(source, device)) {
        if (!target)
            continue;
        // An application bound for the system output is sent into the output source's own graph
        // instead of to a player, so that the output's effects and levels apply to it.
        if (isDefaultTN(target) && applicationOf(source)) {
            const TNModelSource& output = *TNModelSource::output();
            const bool excluded = source.isExcluded() || isIgnored(*device);
            // The excluded receiver enters the output's graph in its own audio stage, behind
            // effects and levels, so excluded sources pass them by. Both local names, and the
            // empty extra hash, must match those used in inputStage and ownAudioStage.
            const std::string receiver = nodeIDWithDevice(output, *target,
                excluded ? "systemOutputReceiverExcludedDevice" : "systemOutputReceiver", "");
            branches.push_back(senderNode("graph://" + graphUIDFor(*target, output) + "/" + receiver,
                nodeIDWithDevice(source, *device, "redirectSender", extra)));
            continue;
        }
        // A group found in the list gets a branch to its device and a second one that reports
        // activity. A group the list does not know falls through and is treated like a single
        // device.
        if (isDeviceGroup(*target)) {
            if (const std::shared_ptr<TNOutputGroup> group
                = TNOutputGroupList::shared()->groupWithDevice(target)) {
                WLGraphComponent members
                    = Outputs({outputBranch(source, group->device(), *device, extra, channelCount)});
                members.configureNodes(appendGroupSuffix);
                branches.push_back(std::move(members));
                const int32_t daemon = KSAudiodClient::sharedClient()->processID();
                branches.push_back(senderNode(RLYMirrorGraph::activityReceiverAddress(*target, daemon),
                    nodeIDWithDevice(
                        source, *device, deviceScopedNodeLocalID("groupActivity", *target), extra)));
                continue;
            }
        }
        branches.push_back(Outputs({outputBranch(source, target, *device, extra, channelCount)}));
    }
    // Callers can rely on a returned list holding at least one branch.
    if (branches.empty())
        return std::nullopt;
    return branches;
}

WLGraphComponent graphComponent(
    TNModelSource& source, const DevicePtr& device, bool isSharedGraph, double smoothingDuration)
{
    if (!device)
        return WLGraphComponent();
    // Comes before anything is read, so that the questions about shared graph, channels and
    // effects below already see the loaded chain.
    if (platform::dispatch::isMainThread() && source.hasDeferredEffects())
        source.loadDeferredEffects();

    Reading reading {source, device, isSharedGraph, smoothingDuration, isSharedGraph ? "shared" : ""};
    if (const std::shared_ptr<VolumeController>& volume = source.volumeController()) {
        reading.muted = volume->getMute();
        // Muting zeroes the volume gain as well, which makes levelStage add both nodes.
        reading.volumeGain = reading.muted ? 0.0f : static_cast<float>(volume->tapVolume());
        reading.muteSmoothing = volume->pendingMuteSmoothingDuration().value_or(smoothingDuration);
    } else {
        reading.muteSmoothing = smoothingDuration;
    }
    // These answers are read once and shared by all stages, so that one description does not mix
    // two states of the model.
    reading.needsShared = needsSharedGraph(source);
    reading.sharedPlays = sharedGraphPlaysOutput(source);
    reading.channels = graphChannelCountFor(source, device);
    reading.targets = targetDevices(source, device);
    reading.primaryTarget = primaryTargetDevice(source, device);
    reading.untouched = !isSharedGraph && leavesAudioUntouched(source, device);
    reading.mixdownCapture = applicationOf(source) && hasMixDownCapture(source);
    // The two kinds of graph divide the work. The shared graph always has the effects, but levels
    // and outputs only when it plays the output itself; in that case the device graphs only
    // capture, measure activity and send.
    if (isSharedGraph) {
        reading.hostsEffects = true;
        reading.hostsLevels = reading.sharedPlays;
        reading.playsOutput = reading.sharedPlays;
    } else {
        // An excluded source or device, or an input, gets neither effects nor levels, but its
        // graph still has an output stage unless the shared graph plays.
        const bool processing = !source.isExcluded() && !isExludedFromTap(*device) && !device->isInput()
            && !reading.sharedPlays;
        reading.hostsEffects = reading.hostsLevels = processing;
        reading.playsOutput = !reading.sharedPlays;
    }

    // The order matters: activity is measured on the raw capture, own audio joins behind the
    // effects and levels, and the meter comes after all of these but before the outputs, whose
    // last node may silence the chain.
    WLGraphComponent chain = Chain({inputStage(reading), activityStage(reading), effectsStage(reading),
        levelStage(reading), ownAudioStage(reading), meterStage(reading), outputStage(reading)});
    // The graph's channels wherever a node does not keep a count of its own.
    const uint32_t channels = reading.channels;
    chain.configureNodes([channels](WLNode& each) {
        // A count of 0 means the node has none yet; any other count is left alone.
        if (each.channelCount() == 0)
            each.setChannelCount(channels);
    });
    return chain;
}

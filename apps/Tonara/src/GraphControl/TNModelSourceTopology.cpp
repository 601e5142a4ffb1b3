// TNModelSourceTopology: channel count, rate, target devices, untouched audio, on-demand capture, the
// workgroup device and the holder node of a source's graphs.
#include "TNModelSourceTopology.h"

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXProcessReferenceWith.h"
#include "MWApplicationReference+TNAudio.h"
#include "RLYNetworkDevice.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNChannelMappings.h"
#include "TNDeviceModelSource.h"
#include "TNGraphController.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceSharedGraphs.h"
#include "TNOutputGroupList.h"
#include "TNWorkgroupDevices.h"
#include "WLIONodes.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

// A missing device has width 0. The comparisons in graphChannelCountFor then treat it as narrower
// than stereo, so no separate null check is needed there.
uint32_t layoutWidth(const DevicePtr& device)
{
    return device ? static_cast<uint32_t>(device->preferredChannelsForCurrentLayout().size()) : 0;
}

// Null answers false here and in the two helpers below, so callers can ask about a device before
// they know it exists.
bool isNetworkRoute(const DevicePtr& device)
{
    return device && isRLYDevice(*device);
}

bool isGroupDevice(const DevicePtr& device)
{
    return device && isDeviceGroup(*device);
}

bool isMixDownDevice(const DevicePtr& device)
{
    return device && isStereoMixDownDevice(*device);
}

// A group whose local members are reached directly; a group device no group has counts as an ordinary device.
bool isDirectlyRoutedGroup(const DevicePtr& device)
{
    // The list's lock is let go before the route's is taken: the two are never held together.
    std::shared_ptr<TNOutputGroup> group = TNOutputGroupList::shared()->groupWithDevice(device);
    return group && group->route().localRoute == TNOutputGroupLocalRoute::direct;
}

// The pointer is borrowed from the source and is null for every source that is not an application,
// so it doubles as the type test in the functions below.
const TNAppModelSource* applicationSource(const TNModelSource& source)
{
    return dynamic_cast<const TNAppModelSource*>(&source);
}

} // namespace

// A missing device goes in as rate 0.0, which the clamp lifts to its lower bound, so callers get a
// usable rate either way.
double graphSampleRateFor(const TNModelSource&, const DevicePtr& device)
{
    return TNGraphController::clampedGraphSampleRate(device ? device->sampleRate() : 0.0);
}

std::vector<DevicePtr> targetDevices(const TNModelSource& source, const DevicePtr& device)
{
    // Only this case can yield several targets, or none although a device was given.
    // leavesAudioUntouched relies on the empty list to see that there is nothing to play on.
    if (isMixDownDevice(device) && selectionIsNoRedirect(source))
        return playedOutputDevices(source);
    DevicePtr target = redirectDevice(source, device);
    // An absent redirect becomes an empty list, not a list holding null.
    if (!target)
        return {};
    return {target};
}

DevicePtr primaryTargetDevice(const TNModelSource& source, const DevicePtr& device)
{
    std::vector<DevicePtr> targets = targetDevices(source, device);
    // The fallback matters for the mix-down case, where no output is being played on but a
    // redirect device may still exist. In the other case an empty list already means that the
    // redirect device was null.
    return targets.empty() ? redirectDevice(source, device) : targets.front();
}

uint32_t graphChannelCountFor(const TNModelSource& source, const DevicePtr& device)
{
    const uint32_t targetWidth = layoutWidth(primaryTargetDevice(source, device));
    const uint32_t deviceWidth = layoutWidth(device);
    const auto& selection = source.deviceSelection();
    const bool followsDefault = selection && selection->selectedDevice() == selection->defaultDevice();
    uint32_t count;
    // Following the default, the target's width is capped by the graph device's. Target 6 on a
    // stereo device gives 2, target 6 on a device of 4 gives 4, and a mono target gives 2.
    if (followsDefault)
        count = targetWidth < 2 ? 2 : std::min(targetWidth, deviceWidth < 3 ? 2u : deviceWidth);
    else
        count = targetWidth < 3 ? 2 : targetWidth;
    // Odd widths are rounded up after the cap, so the result can be one above the device's own
    // width: target 6 on a device of 3 gives 3, then 4.
    return count + count % 2;
}

// The rules are tried in order and the first that applies decides. Exclusion comes first, so an
// excluded source never reaches the mix-down, sound-effect or screen-capture rules.
bool leavesAudioUntouched(const TNModelSource& source, const DevicePtr& device)
{
    if (!device)
        return false;
    if (source.isExcluded() || isExludedFromTap(*device)) {
        if (isNetworkRoute(device))
            return false;
        // Exclusion does not reach network routes or groups whose local members are played
        // directly: they are still handled by the graph. Any other group counts as untouched, like
        // an ordinary device.
        return !(isGroupDevice(device) && isDirectlyRoutedGroup(device));
    }
    if (isMixDownDevice(device))
        return targetDevices(source, device).empty();
    if (dynamic_cast<const TNFXDeviceModelSource*>(&source) && !isNetworkRoute(device)
        && !isGroupDevice(device) && (device->hasVolume() || virtualVolume(*device) == 1.0)) {
        // Sound effects the user has not muted need nothing from us; muted ones go on to the rules below.
        const auto& volume = source.volumeController();
        // A source without a volume controller counts as not muted.
        if (!(volume && volume->getMute()))
            return true;
    }
    if (const TNAppModelSource* application = applicationSource(source)) {
        if (application->appRef() && isChromePWA(*application->appRef()))
            return true;
    }
    // For these devices the answer is settled before screen capture is considered, so only the
    // default device gets as far as the check below.
    if (isNetworkRoute(device) || isWFVAD(*device) || isGroupDevice(device) || !isDefaultTN(device))
        return false;
    if (TNAudio::shared()->allowDoubleCapture())
        return false;
    // Without a process manager no screen capture can be known, and the answer is false.
    std::shared_ptr<TNAudioProcessManager> processes = TNAudioProcessManager::existingShared();
    return processes && processes->hasActiveScreenCapture();
}

bool onDemandFor(const TNModelSource& source, const DevicePtr& device)
{
    if (!device)
        return false;
    if (dynamic_cast<const TNFXDeviceModelSource*>(&source))
        return false;
    const TNAppModelSource* application = applicationSource(source);
    if (application) {
        const auto& reference = application->appRef();
        if ((reference && isCoreSpeechOrDictation(*reference))
            || applicationCustomNameIs(source, CPKSpecialAppControlCenter))
            return false;
    }
    // Under enforcement, a source that is no application always waits, and so does an application
    // whose tap is missing or inactive. An application with an active tap falls through to the
    // ordinary rules.
    if (TNAudio::shared()->enforceOnDemandTaps()) {
        if (!application)
            return true;
        const auto& tap = source.tapActivity();
        if (!tap || !tap->isActive())
            return true;
    }
    if (application) {
        // One process that has played on the device is enough to make the capture immediate for
        // the whole application.
        for (const TNAudioProcessPtr& process : application->processes()) {
            if (process->hasPlayedSinceSystemOutputChange(device))
                return false;
        }
    }
    if (isDefaultTN(device))
        return false;
    return !isMixDownDevice(device);
}

DevicePtr workgroupDeviceFor(TNModelSource& source, const DevicePtr& device)
{
    if (!applicationSource(source))
        return device;
    // In these cases the graph's own device sets the pace, so the target is not looked at. An
    // unredirected source on the mix-down device goes on, because its audio is played elsewhere.
    if ((selectionIsNoRedirect(source) && !isMixDownDevice(device)) || needsProxyPlayback(source)
        || sharedGraphPlaysOutput(source))
        return device;
    std::vector<DevicePtr> targets = targetDevices(source, device);
    // With no target or several there is no single device to follow.
    if (targets.size() != 1)
        return device;
    // Both sides are resolved before they are compared. On a match the device is returned as it
    // was passed in, not in its resolved form.
    DevicePtr target = resolved(targets.front());
    if (target == resolved(device))
        return device;
    // A group is followed without asking whether its workgroup can be drafted; other targets must
    // pass that test.
    if (isGroupDevice(target))
        return target;
    return isWorkgroupDraftable(target) ? target : device;
}

std::shared_ptr<WLSourceNode> holderSourceNodeWithDevice(
    const TNModelSource& source, const DevicePtr& device, uint32_t channels)
{
    if (!device || leavesAudioUntouched(source, device))
        return nullptr;
    std::vector<HDXProcessReference> references;
    // An application names its own processes, while the sound effects are captured through one
    // system process given by name. An application with no references still gets a node, with an
    // empty list.
    if (const TNAppModelSource* application = applicationSource(source))
        references = application->captureReferences();
    else if (dynamic_cast<const TNFXDeviceModelSource*>(&source))
        references.push_back(HDXProcessReferenceWith(std::nullopt, std::string("systemsoundserverd"), true));
    else
        return nullptr;

    // The same uid goes to the captured source and to the node around it, so the two can be
    // matched.
    const std::string uid = nodeIDWithDevice(source, *device, "holderSource", "");
    HDXSource captured;
    captured.setUID(uid);
    captured.setExclusive(false);
    captured.setDeviceReference(HDXReference(*device, true));
    platform::foundation::Array texts;
    for (const HDXProcessReference& reference : references)
        texts.append(platform::foundation::Value(reference.string()));
    const platform::foundation::Value list(texts);
    captured.setProcessReferences(&list);
    captured.setMutingMode(HDXMutingModeAlways);
    // The requested channel count shapes only the mappings; the node's own width below is the
    // device's channel count, and the two may differ.
    const std::vector<HDXChannelMappingPtr> mappings = sourceChannelMappings(channels, *device);
    captured.setChannelMappings(mappings);

    auto node = std::make_shared<WLSourceNode>(captured);
    node->setChannelCount(device->channelCount());
    (void)node->setUID(uid);
    return node;
}

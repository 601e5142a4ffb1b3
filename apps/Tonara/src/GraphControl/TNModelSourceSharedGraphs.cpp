// TNModelSourceSharedGraphs: shared graphs, the effect host device with its unit formats, and the proxy
// player's need.
#include "TNModelSourceSharedGraphs.h"

#include <algorithm>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager.h"
#include "MWApplicationReference+TNAudio.h"
#include "PXAudioUnitNode.h"
#include "TNAppModelSource.h"
#include "TNGraphEffectRules.h"
#include "TNModelSourceDevices.h"
#include "TNModelSourceTopology.h"
#include "WLAudioUnitNode.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

bool contains(const std::vector<DevicePtr>& devices, const DevicePtr& device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// Fit to host effects: an output, not left out of taps, and captured there by the source.
bool canHostEffects(const TNModelSource& source, const DevicePtr& device)
{
    return device && !device->isInput() && !isExludedFromTap(*device)
        && source.shouldEnableCaptureWithDevice(device);
}

// The default device, resolved, unless that is an input; then the system output.
DevicePtr defaultDeviceOrSystemOutput(const TNModelSource& source, const DevicePtr& systemOutput)
{
    // The selection may be missing, which is treated like a missing default device. Only an input
    // is swapped for the system output, so a null device passes through and callers must expect
    // it.
    const auto& selection = source.deviceSelection();
    DevicePtr device = resolved(selection ? selection->defaultDevice() : nullptr);
    return device && device->isInput() ? systemOutput : device;
}

bool isApplicationSource(const TNModelSource& source)
{
    return dynamic_cast<const TNAppModelSource*>(&source) != nullptr;
}

} // namespace

// Walks the active devices of each of the application's processes and keeps first-seen order,
// which refreshSharedEffectHostDevice relies on when it falls back to the first entry. Sources
// that are not applications get an empty list, so they never count as playing to several outputs.
std::vector<DevicePtr> activeOutputCaptureDevices(const TNModelSource& source)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return {};
    DevicePtr systemOutput = currentSystemOutputResolved();
    std::vector<DevicePtr> members;
    if (systemOutput && (systemOutput->isAggregate() || isStacked(*systemOutput)))
        members = subdevices(*systemOutput);
    std::vector<DevicePtr> result;
    for (const TNAudioProcessPtr& process : application->processes()) {
        // Taken by value because the loop may replace it with the system output.
        for (DevicePtr device : process->activeDevices()) {
            // The swap comes before the filters and the duplicate check. If the system output is
            // an aggregate of A and B and the processes play to both, each becomes the aggregate
            // and the result holds one entry, not two.
            if (device && isOutput(*device) && contains(members, device))
                device = systemOutput;
            if (!device || !isOutput(*device) || isStereoMixDownDevice(*device) || isDummyDevice(*device)
                || !source.shouldEnableCaptureWithDevice(device) || contains(result, device))
                continue;
            result.push_back(device);
        }
    }
    return result;
}

bool hasMultipleActiveOutputDevices(const TNModelSource& source)
{
    return activeOutputCaptureDevices(source).size() > 1;
}

// True only for an application without mix-down capture that has an effect editor open and at
// least two active outputs. With an editor open and one output it is false, and it turns false
// again as soon as the last editor closes.
bool needsSharedGraph(TNModelSource& source)
{
    if (!isApplicationSource(source) || hasMixDownCapture(source))
        return false;
    const TNEffectList chain = source.effects();
    const bool editorOpen
        = std::any_of(chain.begin(), chain.end(), [](const auto& effect) { return showsEditor(*effect); });
    // The editor test comes first, so the processes' devices are gathered only while an editor is
    // open.
    return editorOpen && hasMultipleActiveOutputDevices(source);
}

bool isRedirectingToSpecificDevice(const TNModelSource& source)
{
    DevicePtr selected = selectedDevice(source);
    return selected && !selectionIsNoRedirect(source) && !isDefaultTN(selected);
}

bool sharedGraphPlaysOutput(TNModelSource& source)
{
    return needsSharedGraph(source) && isRedirectingToSpecificDevice(source);
}

DevicePtr sharedGraphHostDevice(TNModelSource& source)
{
    if (isRedirectingToSpecificDevice(source))
        return resolved(selectedDevice(source));
    return preferredEffectHostingDevice(source);
}

// Tries the system output first, then, for sources other than applications, the first connected
// device that can host. The last resort is not checked with canHostEffects and may be null.
DevicePtr preferredEffectHostingDevice(const TNModelSource& source)
{
    DevicePtr systemOutput = currentSystemOutputResolved();
    if (canHostEffects(source, systemOutput))
        return systemOutput;
    if (!isApplicationSource(source)) {
        if (std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::existingDeviceManager()) {
            for (const DevicePtr& device : manager->connectedDevices()) {
                if (canHostEffects(source, device))
                    return device;
            }
        }
    }
    return defaultDeviceOrSystemOutput(source, systemOutput);
}

// The stored device is read back by effectFormatHostingDevice and by the next call here. Two paths
// answer a device but clear the stored one, so later readers work the host out afresh instead of
// using an old choice.
DevicePtr refreshSharedEffectHostDevice(TNModelSource& source)
{
    DevicePtr chosen;
    if (isApplicationSource(source) && hasMixDownCapture(source)) {
        chosen = stereoMixDown();
    } else if (needsSharedGraph(source)) {
        // A stored device would win in effectFormatHostingDevice and hide the shared graph's host,
        // which follows the selection.
        source.setSharedEffectHostDevice(nullptr);
        return sharedGraphHostDevice(source);
    } else if (isApplicationSource(source)) {
        const std::vector<DevicePtr> active = activeOutputCaptureDevices(source);
        DevicePtr systemOutput = currentSystemOutputResolved();
        if (active.size() == 1) {
            chosen = active.front();
        } else if (active.size() > 1) {
            DevicePtr stored = source.sharedEffectHostDevice();
            // Keeps the earlier choice while it is still active, so the effects do not move when
            // the order of devices changes. With A and B active and B stored, B stays even if A is
            // the system output; once only A is active, A is chosen.
            if (contains(active, stored)) {
                chosen = stored;
            } else {
                auto playsToSystemOutput = [&](const DevicePtr& device) {
                    return device == systemOutput || resolved(device) == systemOutput;
                };
                auto found = std::find_if(active.begin(), active.end(), playsToSystemOutput);
                chosen = found != active.end() ? *found : active.front();
            }
        } else if (!canHostEffects(source, systemOutput)) {
            // Nothing is playing and the system output cannot host, so the answer is only a
            // fallback and is not remembered.
            source.setSharedEffectHostDevice(nullptr);
            return defaultDeviceOrSystemOutput(source, systemOutput);
        } else {
            chosen = systemOutput;
        }
    } else {
        chosen = preferredEffectHostingDevice(source);
    }
    source.setSharedEffectHostDevice(chosen);
    return chosen;
}

// The stored choice wins; without one the host is computed but not stored, so only
// refreshSharedEffectHostDevice changes it.
DevicePtr effectFormatHostingDevice(TNModelSource& source)
{
    if (DevicePtr stored = source.sharedEffectHostDevice())
        return stored;
    if (needsSharedGraph(source))
        return sharedGraphHostDevice(source);
    return preferredEffectHostingDevice(source);
}

void syncEffectAudioUnitFormatsUsing(TNModelSource& source, const DevicePtr& device)
{
    if (!source.hostsFX)
        return;
    DevicePtr host = device ? device : effectFormatHostingDevice(source);
    if (!host)
        return;
    const double rate = graphSampleRateFor(source, host);
    const uint32_t channels = graphChannelCountFor(source, host);
    for (const std::shared_ptr<TNEffectModel>& effect : source.effects()) {
        const std::shared_ptr<PXNode>& node = effect->node();
        auto graphNode = node ? std::dynamic_pointer_cast<WLAudioUnitNode>(node->graphNode()) : nullptr;
        if (!graphNode)
            continue;
        // Done before the filter below, so graph nodes of units with no open editor and no need to
        // stay alive still get the channel count; only their instances are left alone.
        graphNode->setChannelCount(channels);
        if (!showsEditor(*effect) && !isKeepAliveUnit(*effect))
            continue;
        // An effect whose instance was never made is skipped rather than made here.
        auto unitNode = std::dynamic_pointer_cast<PXAudioUnitNode>(node);
        if (!unitNode || !unitNode->hasInstance())
            continue;
        if (const std::shared_ptr<VLAUInstance>& instance = unitNode->auInstance())
            instance->setRateIfNecessary(rate, channels);
    }
}

bool needsProxyPlayback(const TNModelSource& source)
{
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application || !application->appRef() || !isCoreSpeechOrDictation(*application->appRef()))
        return false;
    // Without a redirect the proxy is needed whatever the output is; the speaker test below
    // applies only to a selected device.
    if (selectionIsNoRedirect(source))
        return true;
    DevicePtr selected = selectedDevice(source);
    DevicePtr device = isDefaultTN(selected) ? currentSystemOutputResolved() : resolved(selected);
    return device && device->isBuiltInSpeakerDevice();
}

// Looks only at the first target for this device. The speaker test uses the resolved device, but
// the answer is the target as listed, so a system output entry is returned unresolved. It can be
// null even when needsProxyPlayback is true, for instance when there are no targets or the first
// is not the built-in speakers.
DevicePtr localPlaybackPlayerDeviceFor(const TNModelSource& source, const DevicePtr& device)
{
    if (!needsProxyPlayback(source))
        return nullptr;
    const std::vector<DevicePtr> targets = targetDevices(source, device);
    DevicePtr target = targets.empty() ? nullptr : targets.front();
    if (!target)
        return nullptr;
    DevicePtr played = isDefaultTN(target) ? currentSystemOutputResolved() : resolved(target);
    return played && played->isBuiltInSpeakerDevice() ? target : nullptr;
}

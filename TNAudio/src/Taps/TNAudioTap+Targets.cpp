// TNAudioTap: which devices a pass taps, whether a tap may start on demand, each device tap's source and players, muting, run modes, leadouts and player volumes.
#include "TNAudioTap.h"

#include <algorithm>
#include <cstdio>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioDucking.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessReferenceWith.h"
#include "NSRunningApplication+HDX.h"
#include "TNAudio.h"
#include "TNAudioKnownBundleIDs.h"
#include "TNAudioProcessManager.h"
#include "TNAudioTahoeSampleRate.h"

#include "platform/Foundation/Array.h"

namespace {

std::string uidOf(const HDXDevice& device)
{
    return device.deviceUID().value_or("");
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool contains(const HDXDeviceSet& devices, const std::shared_ptr<HDXDevice>& device)
{
    return device && devices.count(device) > 0;
}

HDXDeviceSet resolvedSet(const HDXDeviceSet& devices)
{
    HDXDeviceSet set;
    for (const auto& device : devices) {
        if (auto resolvedDevice = resolved(device))
            set.insert(std::move(resolvedDevice));
    }
    return set;
}

std::string describedSet(const HDXDeviceSet& devices)
{
    std::string text = "[";
    for (const auto& device : TNAudioTapDevicesInOrder(devices))
        text += (text.size() > 1 ? ", " : "") + device->description();
    return text + "]";
}

bool screenCaptureForbidsCapture()
{
    return !TNAudio::shared()->allowDoubleCapture() && TNAudioProcessManager::shared()->hasActiveScreenCapture();
}

bool isApplicationTapWithoutTargets(const TNAudioTapConfig& config)
{
    return config.targetDevice.empty() && config.variety == HDXTapVarietyApplication;
}

} // namespace

std::pair<HDXDeviceSet, HDXDeviceSet> TNAudioTap::targetDevices(TNAudioTapUpdatePass pass)
{
    const auto config = tapConfig();
    const auto manager = HDXDeviceManager::sharedDeviceManager();
    HDXDeviceSet tracked;
    for (const auto& device : manager->connectedDevices()) {
        if (!device->isInput() && shouldTrack(device, pass))
            tracked.insert(device);
    }
    if (config.isRedirecting()) {
        const auto output = currentSystemOutput(*manager);
        const std::string mixdown(HDXStereoMixdownDeviceUID);
        if (output && isStacked(*output)) {
            if (auto device = manager->deviceWithDeviceUID(&mixdown, false))
                tracked.insert(std::move(device));
        }
    }
    HDXDeviceSet targets;
    for (const auto& device : tracked) {
        if (auto source = preferredSourceDevice(device))
            targets.insert(std::move(source));
    }
    HDXDeviceSet ignored;
    for (const auto& device : tracked) {
        if (!contains(targets, device) && !device->isAggregate())
            ignored.insert(device);
    }
    if (!ignored.empty())
        log(" ignored devices: " + describedSet(ignored));

    const auto engine = TNAudio::shared();
    const bool tapping = !m_deviceTaps.empty();
    if (!engine->tapsEnabled())
        targets.clear();
    if (screenCaptureForbidsCapture())
        targets.clear();
    if (!engine->isActiveSession()) {
        if (tapping)
            log(" Inactive session - disabling taps");
        targets.clear();
    }
    const auto effects = virtualEffectsDevice();
    if (contains(config.targetDevice, effects)) {
        const auto effectsOutput = resolved(effects);
        if (effectsOutput && effectsOutput->hasVolume() && model().volume() > 0) {
            if (tapping)
                log(" SFX device has volume control - disabling tap");
            targets.clear();
        }
    }

    bool adjusted = false;
    HDXDeviceSet aligned = TNAudioPrepareDevicesForTahoe(targets, adjusted);
    HDXDeviceSet failed;
    std::set_difference(targets.begin(), targets.end(), aligned.begin(), aligned.end(), std::inserter(failed, failed.begin()));
    if (!failed.empty()) {
        const auto output = currentSystemOutput(*manager);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", output ? output->sampleRate() : 0.0);
        log(" Failed to match sample rate to system output (" + std::string(rate) + " Hz) for: " + describedSet(failed));
    }
    auto flags = compatibilityModeFlags();
    if (adjusted || !failed.empty())
        flags.insert(TNTahoeCompatibilityModeFlags::sampleRateMatching);
    else
        flags.remove(TNTahoeCompatibilityModeFlags::sampleRateMatching);
    m_compatibilityModeFlags.store(flags.rawValue);
    updateCompatibilityModeState();
    return {aligned, ignored};
}

bool TNAudioTap::shouldTrack(const std::shared_ptr<HDXDevice>& device, TNAudioTapUpdatePass pass) const
{
    const auto config = tapConfig();
    if (isDummyDevice(*device) || contains(config.excludeDevices, device))
        return false;
    const std::string uid = uidOf(*device);
    const bool sharedDevice
        = startsWith(uid, "com.velmora.Relaydock:") || startsWith(uid, "com.velmora.Wirefold:") || startsWith(uid, "TNOutputGroup::");
    if (!sharedDevice && isDefaultTN(device) && screenCaptureForbidsCapture())
        return false;
    if (isStereoMixDownDevice(*device))
        return config.stereoMixDown;
    if (isExludedFromTap(*device))
        return false;
    const bool applicationWithoutTargets = isApplicationTapWithoutTargets(config);
    if (pass != TNAudioTapUpdatePass::Final && applicationWithoutTargets) {
        if (auto source = preferredSourceDevice(device); source && m_deviceTaps.count(source))
            return true;
    }
    if (applicationWithoutTargets && device->isAggregate())
        return false;
    if (contains(resolvedSet(config.targetDevice), device) || isDefaultTN(device))
        return true;
    if (config.isExclusive && (!config.targetDevice.empty() || config.variety == HDXTapVarietySystem))
        return false;
    if (!::isActive(device))
        return false;
    const auto processes = HDXProcessManager::sharedProcessManager();
    for (const auto& reference : config.processes) {
        for (const auto& process : processes->processesWithReference(&reference)) {
            if (process->activeDevices().count(device))
                return true;
        }
    }
    return false;
}

bool TNAudioTap::canTapOnDemand(const std::shared_ptr<HDXDevice>& device) const
{
    if (TNAudio::shared()->enforceOnDemandTaps())
        return true;
    if (isStereoMixDownDevice(*device))
        return false;
    const auto config = tapConfig();
    const bool isDefault = isDefaultTN(device);
    if ((config.variety == HDXTapVarietySystem || !config.targetDevice.empty()) && config.isExclusive && !isDefault)
        return true;
    if (isDefault || contains(resolvedSet(config.targetDevice), device))
        return false;
    if (model().volume() == 0)
        return false;
    const auto voiceOver = voiceOverDevice();
    for (const auto& reference : config.processes) {
        const auto recent = recentDevices(reference);
        if (std::find(recent.begin(), recent.end(), device) != recent.end())
            return false;
        if (voiceOver && device == voiceOver && isVoiceOverProcess(reference))
            return false;
    }
    return true;
}

std::pair<HDXSource, std::vector<HDXPlayer>> TNAudioTap::makeSource(const std::shared_ptr<HDXDevice>& device,
    uint32_t channelCount, const std::vector<HDXProcessReference>& processes, TNAudioTapUpdatePass pass) const
{
    const auto config = tapConfig();
    const auto engine = TNAudio::shared();
    const bool applicationWithoutTargets = isApplicationTapWithoutTargets(config);
    const bool may = canTapOnDemand(device);
    const bool active = isActive();
    bool onDemand = may || pass != TNAudioTapUpdatePass::Final;
    const bool candidate = onDemand && active;
    if (candidate && applicationWithoutTargets) {
        log(" enforcing non-on-demand for " + device->description());
        onDemand = false;
    }
    if (engine->enforceOnDemandTaps() && !(active && applicationWithoutTargets))
        onDemand = true;
    if (!config.supportsOnDemand)
        onDemand = false;
    log(" source:" + model().sourceName() + " onDemand:" + (onDemand ? "true" : "false") + " pass:"
        + TNAudioTapUpdatePassName(pass));

    HDXSource source;
    source.setExclusive(config.isExclusive);
    source.setDeviceReference(HDXReference(*device, onDemand));
    std::vector<HDXProcessReference> references = processes;
    if (config.isExclusive) {
        for (const auto& excluded : engine->virtualDeviceExclusions())
            references.push_back(excluded);
        platform::foundation::Dictionary attributes;
        attributes.set(platform::foundation::Value(std::string(HDXProcessBundleIDKey)), platform::foundation::Value(uidOf(*device)));
        attributes.set(platform::foundation::Value(std::string(HDXProcessHierarchalKey)), platform::foundation::Value(false));
        references.push_back(HDXProcessReference::initWithAttributes(std::move(attributes)));
    } else {
        for (const auto& reference : processes) {
            const auto bundleID = reference.bundleID();
            if (!bundleID || !AVConferencedRelatedBundleIds().count(*bundleID) || hdx_isRunningWithBundleIdentifier(*bundleID))
                continue;
            std::erase_if(references, [&](const HDXProcessReference& other) { return other.isEqual(reference); });
        }
    }
    platform::foundation::Array referenceValues;
    for (const auto& reference : references)
        referenceValues.append(reference.value());
    const platform::foundation::Value referenceList(std::move(referenceValues));
    source.setProcessReferences(&referenceList);
    source.setMutingMode(mutingMode(device));
    source.setVolume(!config.stereoMixDown || isStereoMixDownDevice(*device) ? 1.0 : 0.0);

    const auto preferred = device->preferredChannelsForCurrentLayout();
    std::vector<HDXChannelMappingPtr> mappings;
    for (uint32_t i = 0; i < channelCount && i < device->channelCount(); ++i) {
        HDXChannel from(i + 1);
        if (channelCount < 3 && i < 2)
            from = HDXChannel(i == 0 ? HDXChannelLeft : HDXChannelRight);
        else if (applicationWithoutTargets && preferred.size() >= channelCount)
            from = HDXChannel(preferred[i]);
        mappings.push_back(HDXChannelMapping::create(from, HDXChannel(i + 1)));
    }
    source.setChannelMappings(mappings);

    std::vector<HDXPlayer> players;
    if (source.mutingMode() != HDXMutingModeAlways)
        return {source, players};
    const auto manager = HDXDeviceManager::sharedDeviceManager();
    for (const auto& wanted : TNAudioTapDevicesInOrder(config.players)) {
        auto player = wanted == noRedirectDevice() ? device : resolved(wanted);
        if (!player)
            continue;
        if (isStereoMixDownDevice(*player) && !references.empty()) {
            player = currentSystemOutput(*manager);
            for (const auto& process : HDXProcessManager::sharedProcessManager()->processesWithReference(&references.front())) {
                for (const auto& active : TNAudioTapDevicesInOrder(process->activeDevices())) {
                    if (!isStereoMixDownDevice(*active) && !active->isInput()) {
                        player = active;
                        break;
                    }
                }
            }
            if (!player)
                continue;
        }
        HDXPlayer made;
        made.setDeviceReference(HDXReference(*player, false));
        made.setVolume(playerVolume(player));
        made.setChannelMappings(channelMappings(channelCount, *device, *player));
        made.setRunMode(runMode(player));
        players.push_back(std::move(made));
    }
    return {source, players};
}

std::string TNAudioTap::mutingMode(const std::shared_ptr<HDXDevice>& device) const
{
    const auto config = tapConfig();
    if (model().volume() == 0 || isStereoMixDownDevice(*device))
        return std::string(HDXMutingModeAlways);
    if (config.mutingMode)
        return *config.mutingMode;
    const bool isDefault = isDefaultTN(device);
    if (config.isRedirecting() && !isDefault)
        return std::string(HDXMutingModeAlways);
    if (!config.targetDevice.empty() || config.variety != HDXTapVarietyApplication)
        return std::string(HDXMutingModeAlways);
    if (contains(resolvedSet(config.players), device) && isDefault)
        return std::string(HDXMutingModeNever);
    return std::string(HDXMutingModeAlways);
}

std::string TNAudioTap::runMode(const std::shared_ptr<HDXDevice>& device) const
{
    const std::string uid = uidOf(*device);
    if (startsWith(uid, "TNOutputGroup:") || startsWith(uid, "com.velmora.Relaydock:"))
        return std::string(HDXRunModeWhenDefault);
    // A Bluetooth device with a volume of its own, other than the maker's earphones.
    if (!device->isAirPods() && device->isBluetooth() && device->hasVolume())
        return std::string(HDXRunModeWhenActive);
    if (contains(resolvedSet(tapConfig().players), device))
        return std::string(HDXRunModeAlways);
    return std::string(HDXRunModeWhenDefault);
}

double TNAudioTap::leadout(const HDXDevice& device) const
{
    if (hasEverEnabledTahoeCompatibilityMode())
        return 0;
    const double configured = tapConfig().leadout;
    if (!device.isBluetooth())
        return configured;
    if (TNAudio::shared()->onDemandBluetoothAudio())
        return 0;
    return std::min(2.0, configured);
}

double TNAudioTap::playerVolume(const std::shared_ptr<HDXDevice>& device) const
{
    const auto config = tapConfig();
    if (contains(config.targetDevice, virtualDefaultOutput()) && !isDefaultTN(device))
        return 0;
    if (config.needsLocalPlayback)
        return 0;
    const double v = virtualVolume(*device) * (config.ducksForVO ? duckVolume(*device) : 1.0) * config.playerVolume;
    return v * v > 0.001 ? v * v : 0;
}

bool TNAudioTap::isVoiceOverProcess(const HDXProcessReference& process)
{
    const auto bundleID = process.bundleID();
    if (bundleID && (*bundleID == "com.apple.VoiceOver" || *bundleID == "com.apple.VoiceOverQuickstart"))
        return true;
    const auto name = process.name();
    return name && *name == "AXVisualSupportAgent";
}

// TNAudioMeter+Decision: which devices a meter would meter, which it meters now, and what it follows on them.
#include "TNAudioMeter.h"

#include "TNAudioMeterManager.h"

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "TNAudio.h"
#include "TNAudioKnownBundleIDs.h"

#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "NSRunningApplication+HDX.h"

#include "platform/Combine/ObservationPublishers.h"

#include <algorithm>
#include <iterator>

// Gives the candidates, before any check of activity or processes. Roles that do not resolve, or
// that have no preferred meter device, drop out, and roles that end at the same device collapse
// into one entry of the set.
HDXDeviceSet TNAudioMeter::computeMeteredDevices() const
{
    HDXDeviceSet roles;
    for (const auto& device : m_config.devices) {
        if (auto real = resolved(device))
            roles.insert(real);
    }
    auto noRedirect = noRedirectDevice();
    // Configuring this device stands for all connected outputs, which join the roles resolved
    // above.
    if (noRedirect && m_config.devices.contains(noRedirect)) {
        for (const auto& output : connectedOutputDevices(*HDXDeviceManager::sharedDeviceManager()))
            roles.insert(output);
    }
    HDXDeviceSet metered;
    for (const auto& device : roles) {
        if (auto preferred = preferredMeterDevice(device))
            metered.insert(preferred);
    }
    return metered;
}

bool TNAudioMeter::isPassiveOn(const std::shared_ptr<HDXDevice>& device) const
{
    switch (m_config.activationStrategy) {
    case TNMeterActivationStrategy::passive:
        return true;
    // Depends on the device: an always active meter becomes passive just where the resolved device
    // requires it, and stays active where nothing resolves.
    case TNMeterActivationStrategy::alwaysActive: {
        auto real = resolved(device);
        return real && requiresPassiveMetering(*real);
    }
    case TNMeterActivationStrategy::disabled:
    case TNMeterActivationStrategy::enforcedActive:
        return false;
    }
    return false;
}

// True when at least one configured process is active on one of `devices`. References without a
// bundle ID skip the conferencing test and are looked up directly.
bool TNAudioMeter::hearsAProcessOn(const HDXDeviceSet& devices) const
{
    auto processManager = HDXProcessManager::sharedProcessManager();
    bool found = false;
    for (const auto& reference : m_config.processes) {
        const std::optional<std::string> bundleID = reference.bundleID();
        // A conferencing application that does not run is not waited for.
        if (bundleID && AVConferencedRelatedBundleIds().contains(*bundleID) && !hdx_isRunningWithBundleIdentifier(*bundleID))
            continue;
        for (const auto& process : processManager->processesWithReference(&reference)) {
            const HDXDeviceSet active = process->activeDevices();
            if (std::any_of(active.begin(), active.end(), [&](const auto& device) { return devices.contains(device); }))
                found = true;
        }
    }
    return found;
}

// Narrows the candidates to what is metered now. The session and strategy gates come first, then
// the single-device exception, the activity filter per device, and last the process check, which
// keeps or drops the whole set.
HDXDeviceSet TNAudioMeter::computeResolvedDevices() const
{
    const auto& engine = TNAudio::shared();
    if (!engine->metersEnabled() || disabled() || !engine->isActiveSession()
        || m_config.activationStrategy == TNMeterActivationStrategy::disabled)
        return {};
    HDXDeviceSet result = computeMeteredDevices();
    // A meter on just the effects placeholder or the current system output returns here, past both
    // the activity filter and the process check.
    if (m_config.devices.size() == 1) {
        const auto& only = *m_config.devices.begin();
        auto effects = virtualEffectsDevice();
        if ((effects && only == effects) || only == currentSystemOutput(*HDXDeviceManager::sharedDeviceManager()))
            return result;
    }
    for (auto it = result.begin(); it != result.end();) {
        const auto& device = *it;
        bool keep;
        // Passive metering with no active process beyond the exempt ones takes this branch. A
        // passive device that is busy is judged below like an active one.
        if (isPassiveOn(device) && activeProcessesWithoutExempt(*device).empty()) {
            // An idle device is metered passively only beside a meter that keeps it metered.
            const auto others = TNAudioMeterManager::shared()->meters(device);
            keep = std::any_of(others.begin(), others.end(), [&](const auto& other) {
                return isEffectivelyAlwaysActive(other->config().activationStrategy, device);
            });
        } else {
            keep = isDefaultTN(device) || device->isInput() || isActive(device);
        }
        // `device` refers into the set, so `keep` has to be settled before the erase ends that
        // element.
        it = keep ? std::next(it) : result.erase(it);
    }
    // An exclusive meter's list names processes to leave out, so it does not wait for one of them
    // to be heard.
    if (m_config.isExclusive)
        return result;
    if (m_config.processes.empty())
        return {};
    // With devices A and B left and a listed process active on A alone, both are returned; with it
    // on neither, none is.
    return hearsAProcessOn(result) ? result : HDXDeviceSet();
}

// Called at the start of update(), it brings the subscriptions in line with both sets, publishes
// the sets and returns the devices to meter.
HDXDeviceSet TNAudioMeter::refreshDeviceSubscriptions()
{
    const HDXDeviceSet candidates = computeMeteredDevices();
    const HDXDeviceSet metered = computeResolvedDevices();
    for (auto it = m_deviceSubscriptions.begin(); it != m_deviceSubscriptions.end();) {
        // A device that stops being metered but remains a candidate keeps its subscriptions, so
        // its next activity can still trigger an update.
        if (!candidates.contains(it->first) && !metered.contains(it->first)) {
            platform::combine::cancelAll(it->second);
            it = m_deviceSubscriptions.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& device : candidates) {
        if (!m_deviceSubscriptions.contains(device))
            subscribeToKey(device, "activeProcesses", m_deviceSubscriptions[device]);
    }
    for (const auto& device : metered) {
        // A candidate enters with one subscription and leaves with three. On the next run the
        // count of 3 skips it, which prevents duplicates.
        auto& subscriptions = m_deviceSubscriptions[device];
        // The activity subscription alone: the metered device's own two come once.
        if (subscriptions.size() > 2)
            continue;
        subscribeToKey(device, "channelCount", subscriptions);
        subscribeToKey(device, "preferredSourceDevice", subscriptions);
    }
    // The names are easy to mix up: m_meteredDevices receives the candidates, while
    // m_resolvedDevices receives the devices metered now, which drawDisabled() reads.
    publish(m_meteredDevices, candidates);
    publish(m_resolvedDevices, metered);
    return metered;
}

// TNOutputGroupDevice: an output group's virtual device kept matching the group: the update task, one description
// pass, the rebuild after a daemon restart and the teardown of a removed group.
#include "TNOutputGroup.h"

#include <algorithm>
#include <mutex>

#include "DeviceMutationCoordinator.h"
#include "HDXChannelMapping.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceOverrides.h"
#include "HDXPlayer.h"
#include "HDXSource.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"
#include "MWDebugCenter.h"
#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYVirtualDeviceActivation.h"
#include "TNAudio.h"
#include "TNOutputGroupLinks.h"
#include "TNPreferences.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Foundation/Array.h"
#include "platform/Foundation/Data.h"

using platform::concurrency::Async;
using platform::concurrency::hopTo;
using platform::concurrency::hopToGlobal;
using platform::concurrency::MainActor;
using platform::foundation::Value;

namespace {

constexpr const char* kDeviceConfigChangedKey = "deviceConfigChanged";

// Debug lines go to the application's debugger only, asked once per process whether it is active.
void debugLog(const std::string& line)
{
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger && debugger->isActive();
    }();
    if (active)
        MWLogDebuggerMessage("Tonara", line);
}

platform::Error errorOf(const std::exception& failure)
{
    if (const auto* text = dynamic_cast<const TNTextFailure*>(&failure))
        return text->error;
    return platform::Error {TNErrorDomain, 0, failure.what()};
}

// Observers of the key treat each announcement as a change of the device's configuration; it always reads true.
void installDeviceConfigChangedKey()
{
    static std::once_flag once;
    std::call_once(once, [] {
        HDXDevice::addExtensionKey(kDeviceConfigChangedKey, {[](const std::shared_ptr<HDXDevice>&) { return platform::observation::AnyValue(true); }, {}, {}});
    });
}

std::vector<HDXChannelMappingPtr> stereo()
{
    return {HDXChannelMapping::create(1, 1), HDXChannelMapping::create(2, 2)};
}

std::function<void(const std::shared_ptr<HDXDevice>&)>& forgetPriorityDeviceSlot()
{
    static auto* slot = new std::function<void(const std::shared_ptr<HDXDevice>&)>();
    return *slot;
}

// The preferred list without the device (an entry naming its UID is it too), written back only when it held it.
template<typename Read, typename Write>
void removeFromPriorityList(const std::shared_ptr<HDXDevice>& device, Read read, Write write)
{
    UserDefaultDevices list = read();
    const size_t before = list.size();
    std::erase_if(list, [&](const std::shared_ptr<HDXDevice>& entry) {
        return entry == device || (entry && entry->deviceUID() && entry->deviceUID() == device->deviceUID());
    });
    if (list.size() != before)
        (void)write(list);
}

} // namespace

void TNOutputGroup::setForgetPriorityDevice(std::function<void(const std::shared_ptr<HDXDevice>&)> forget)
{
    forgetPriorityDeviceSlot() = std::move(forget);
}

Async<void> TNOutputGroup::runUpdateTask(std::weak_ptr<TNOutputGroup> weak, uint64_t generation)
{
    co_await hopTo(MainActor::shared());
    for (;;) {
        bool membersChanged = false;
        {
            std::shared_ptr<TNOutputGroup> group = weak.lock();
            if (!group)
                co_return;
            membersChanged = group->m_devicesChanged;
            group->m_devicesChanged = false;
            group->m_needsVADUpdate = false;
            // Automatic passes only log what fails.
            (void)co_await group->updateVAD();
        }
        co_await hopTo(MainActor::shared());
        if (membersChanged) {
            std::shared_ptr<HDXDevice> device;
            Members members;
            if (std::shared_ptr<TNOutputGroup> group = weak.lock()) {
                device = group->m_device;
                members = group->m_devices;
            }
            try {
                // The members connect only once audio flows into the group's device; the group is not held meanwhile.
                if (device)
                    co_await awaitActivity(device, false);
                (void)co_await concurrentMap<std::shared_ptr<HDXDevice>>(members, std::nullopt,
                    [](DevicePtr member) -> Async<DevicePtr> { co_return co_await connectIfNeeded(member, false, false); });
                co_await hopTo(MainActor::shared());
                if (std::shared_ptr<TNOutputGroup> group = weak.lock())
                    (void)co_await group->updateVAD();
            } catch (const std::exception& failure) {
                if (std::shared_ptr<TNOutputGroup> group = weak.lock())
                    debugLog("Failed to update output group devices: " + errorOf(failure).message + " [" + group->description() + "]");
            }
            co_await hopTo(MainActor::shared());
        }
        std::shared_ptr<TNOutputGroup> group = weak.lock();
        if (!group)
            co_return;
        // A cancelled task (a restart replaced it, or the group was destroyed) leaves what came meanwhile to its successor.
        if (platform::concurrency::isCancelled())
            co_return;
        if (group->m_needsVADUpdate || group->m_devicesChanged)
            continue;
        // A task that was replaced leaves its successor's handle alone.
        if (generation == group->m_updateRequestGeneration)
            group->m_updateRequest.reset();
        co_return;
    }
}

Async<std::optional<platform::Error>> TNOutputGroup::updateVAD()
{
    std::shared_ptr<TNOutputGroup> group = self();
    // The pass always leaves the main actor once, so requests made meanwhile fold into the running task.
    co_await hopToGlobal();
    co_await hopTo(MainActor::shared());
    const TNOutputGroupListLink list = TNOutputGroupListLink::current();
    const std::shared_ptr<KSAudiodClient>& client = KSAudiodClient::sharedClient();
    if (!list.contains || !list.contains(*group) || !client->isConnected() || !m_device)
        co_return std::nullopt;

    // What the pass reads of the model, taken on the main actor, where the model lives; the icon is made there too.
    const std::shared_ptr<HDXDevice> device = m_device;
    const std::string uuid = m_uuid;
    const std::string groupName = name();
    // For the log lines, which the pass writes off the main actor.
    const std::string described = description();
    Members visible;
    for (const DevicePtr& member : m_devices) {
        if (member && !hiddenFromUI(*member))
            visible.push_back(member);
    }
    const std::optional<std::vector<uint8_t>> icon = icnsData(*device);
    const TNOutputGroupGraphLink graph = TNOutputGroupGraphLink::current();
    installDeviceConfigChangedKey();
    co_await hopToGlobal();

    std::shared_ptr<HDXVirtualDeviceConfig> config = client->virtualDeviceForUID(uuid);
    const bool existed = config != nullptr;
    if (!config)
        config = HDXVirtualDeviceConfig::create();
    config->setSampleRate(device->sampleRate());
    config->setName(groupName);
    config->setDeviceUID(uuid);
    // Another user is at the console: the device is not theirs to see.
    config->setHidden(!TNAudio::shared()->isActiveSession());
    config->setChannelCount(0, kAudioObjectPropertyScopeInput);
    config->setChannelCount(2, kAudioObjectPropertyScopeOutput);
    if (config->sources().empty()) {
        HDXSource source;
        const Value noProcesses {platform::foundation::Array {}};
        source.setProcessReferences(&noProcesses);
        source.setMutingMode(HDXMutingModeNever);
        source.setExclusive(true);
        source.setDeviceReference(device->reference());
        const std::vector<HDXChannelMappingPtr> mappings = stereo();
        source.setChannelMappings(mappings);
        const std::vector<HDXSource> sources {source};
        config->setSources(&sources);
    }
    if (icon) {
        const Value data {platform::foundation::Data(*icon)};
        config->setIcon(&data);
    } else {
        config->setIcon(nullptr);
    }

    const TNOutputRouteFilling filling = fillRoute(visible, config->reportedLatency(kAudioObjectPropertyScopeOutput));
    std::vector<HDXPlayer> players;
    // Fed directly, the local members need no players: graph control plays to each itself.
    if (filling.route.localRoute != TNOutputGroupLocalRoute::direct) {
        for (const TNOutputGroupMember& member : filling.route.members) {
            const std::string uid = uuid + member.device->deviceUID().value_or("");
            const HDXPlayer* found = config->playerForUID(uid);
            HDXPlayer player = found ? *found : HDXPlayer();
            player.setUID(uid);
            std::vector<HDXChannelMappingPtr> mappings
                = graph.stereoChannelMappings ? graph.stereoChannelMappings(*member.device) : std::vector<HDXChannelMappingPtr> {};
            if (mappings.empty())
                mappings = stereo();
            player.setChannelMappings(mappings);
            player.setSyncOffset(filling.playerSyncOffset(member, isRLYDevice(*member.device)));
            player.setVolume(member.volume);
            player.setDeviceReference(member.device->reference());
            player.setRunMode(HDXRunModeAlways);
            players.push_back(std::move(player));
        }
    }
    if (filling.writesReportedLatency)
        config->setReportedLatency(filling.reportedLatency, kAudioObjectPropertyScopeOutput);
    config->setPlayers(&players);
    setRoute(filling.route);

    if (visible.empty()) {
        co_await stopAcivityMonitor(device);
        if (device->isConnected()) {
            try {
                co_await KSDeleteVirtualDevice(uuid);
            } catch (const std::exception& failure) {
                debugLog("Failed to update device: " + errorOf(failure).message + " [" + described + "]");
            }
        }
        dropDisplayNameCaches(*device);
        co_return std::nullopt;
    }
    if (!existed || !device->isConnected()) {
        std::optional<platform::Error> failed;
        try {
            co_await stopAcivityMonitor(device);
            // Whatever an earlier device left under the UID goes first.
            co_await KSDeleteVirtualDevice(uuid);
            co_await KSCreateVirtualDevice(config);
            co_await startAcitivityMonitor(device);
        } catch (const std::exception& failure) {
            failed = errorOf(failure);
        }
        if (failed) {
            debugLog("Failed to create virtual device: " + failed->message + " [" + described + "]");
            co_return failed;
        }
    }

    co_await hopTo(MainActor::shared());
    device->willChangeValueForKey(kDeviceConfigChangedKey);
    co_await hopToGlobal();
    if (platform::Result<void> updated = client->updateVirtualDevice(config.get()); !updated) {
        debugLog("Failed to update device: " + updated.error().message + " [" + described + "]");
        dropDisplayNameCaches(*device);
        co_return updated.error();
    }
    co_await hopTo(MainActor::shared());
    device->didChangeValueForKey(kDeviceConfigChangedKey);
    std::optional<platform::Error> failed;
    try {
        co_await startAcitivityMonitor(device);
    } catch (const std::exception& failure) {
        failed = errorOf(failure);
        debugLog("Failed to update device: " + failed->message + " [" + described + "]");
    }
    dropDisplayNameCaches(*device);
    co_return failed;
}

void TNOutputGroup::refreshAfterAudiodRestart()
{
    if (m_updateRequest)
        m_updateRequest->cancel();
    m_updateRequest.reset();
    m_needsVADUpdate = true;
    const uint64_t generation = ++m_updateRequestGeneration;
    m_updateRequest = platform::concurrency::runTask(&TNOutputGroup::runUpdateTask, weakSelf(), generation);
}

void TNOutputGroup::destroyDevice()
{
    if (m_updateRequest)
        m_updateRequest->cancel();
    m_updateRequest.reset();
    // Every member's observers and pending connection end with it.
    setDevices({});
    setRoute(TNOutputGroupRoute::empty());
    if (!m_device)
        return;
    const std::string uid = m_device->deviceUID().value_or(m_uuid);
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    removeFromPriorityList(m_device, [&] { return preferences->priorityInputs(); },
        [&](const UserDefaultDevices& list) { return preferences->setPriorityInputs(list); });
    removeFromPriorityList(m_device, [&] { return preferences->priorityOutputs(); },
        [&](const UserDefaultDevices& list) { return preferences->setPriorityOutputs(list); });
    removeFromPriorityList(m_device, [&] { return preferences->prioritySFX(); },
        [&](const UserDefaultDevices& list) { return preferences->setPrioritySFX(list); });
    if (forgetPriorityDeviceSlot())
        forgetPriorityDeviceSlot()(m_device);
    (void)HDXDeviceOverrides::removeOverridesForDeviceUIDs({uid});
    // Nobody waits for the virtual device to go; a daemon that is not there holds none (it starts with none).
    if (KSAudiodClient::sharedClient()->isConnected())
        (void)platform::concurrency::runTask([](std::shared_ptr<HDXDevice> device) -> Async<void> { co_await deactiveVAD(device); }, m_device);
}

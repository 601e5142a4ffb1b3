// HDXDevice+TNAudioClassification: the device kinds and the remembered Bluetooth sides of USB headphones.
#include "HDXDevice+TNAudioClassification.h"

#include "HDXAggregateDescription.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"

#include <array>
#include <map>
#include <mutex>
#include <string>

namespace {

// A device without a UID reads as an empty string. That begins with none of the prefixes declared
// in the header, so such a device fails every prefix test here.
std::string uidOf(const HDXDevice& device)
{
    return device.deviceUID().value_or("");
}

// USB headphone device → the Bluetooth device found for it; entries stay for the process.
struct CounterpartCache {
    std::mutex mutex;
    // Keyed by the device object itself, not by its UID. The shared pointers keep both devices
    // alive as long as the entry.
    std::map<std::shared_ptr<HDXDevice>, std::shared_ptr<HDXDevice>> bluetoothForUSB;   // Guarded by mutex.
};

// Allocated once and never deleted, so no destructor runs at exit while another thread may still
// hold the mutex.
CounterpartCache& counterpartCache()
{
    static auto* cache = new CounterpartCache;
    return *cache;
}

// Visibility is tested on every lookup rather than when a pair is stored. A remembered device that
// disconnects reads as none, and it returns once connected again without a new walk.
std::shared_ptr<HDXDevice> ifShown(const std::shared_ptr<HDXDevice>& device)
{
    return device && !device->isHidden() && device->isConnected() ? device : nullptr;
}

} // namespace

bool isStereoMixDownDevice(const HDXDevice& device)
{
    return uidOf(device) == HDXStereoMixdownDeviceUID;
}

std::shared_ptr<HDXDevice> stereoMixDown()
{
    // The manager takes a pointer to a std::string, so the constant is copied into a local that
    // outlives the call.
    const std::string uid(HDXStereoMixdownDeviceUID);
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
}

bool isDeviceGroup(const HDXDevice& device)
{
    return uidOf(device).starts_with(TNOutputGroupUIDPrefix);
}

bool isExludedFromTap(const HDXDevice& device)
{
    // Tested first, so an ignored output group is excluded although the UID test below would let
    // it through.
    if (isIgnored(device))
        return true;
    const std::string uid = uidOf(device);
    if (uid == HDXStereoMixdownDeviceUID || uid.starts_with(TNNetworkRouteUIDPrefix) || uid.starts_with(TNOutputGroupUIDPrefix))
        return false;
    if (!device.isHidden())
        return false;
    // Only hidden devices get this far, and of those only the USB headphones stay available to the
    // tap.
    return !device.isAirPodsMaxUSB();
}

bool requiresPassiveMetering(const HDXDevice& device)
{
    return device.isInput() && (device.isBluetooth() || uidOf(device) == TNPassiveMeteringInputUID);
}

bool isVisible(const HDXDevice& device)
{
    return !device.isHidden() && device.isConnected();
}

std::shared_ptr<HDXDevice> counterpart(const std::shared_ptr<HDXDevice>& device)
{
    return HDXDeviceManager::sharedDeviceManager()->counterpartForDevice(device);
}

std::shared_ptr<HDXDevice> airpodsMaxBTCounterpart(const std::shared_ptr<HDXDevice>& device)
{
    if (!device->isAirPodsMaxUSB())
        return nullptr;
    CounterpartCache& cache = counterpartCache();
    {
        // The lock ends with this block. A remembered but hidden counterpart returns none at once
        // and starts no walk.
        std::lock_guard lock(cache.mutex);
        if (auto found = cache.bluetoothForUSB.find(device); found != cache.bluetoothForUSB.end())
            return ifShown(found->second);
    }
    // Only output devices with the headphones' UID prefix are worth a walk. A walk that finds
    // nothing stores nothing, so the next call searches again.
    if (device->isInput() || !uidOf(*device).starts_with(HDXDeviceAirPodsMaxUSBDeviceUIDPrefix))
        return nullptr;
    // The walk runs without our lock: the device library takes its own locks.
    for (const auto& candidate : HDXDeviceManager::sharedDeviceManager()->connectedDevices()) {
        // The link is followed from the candidate back to its USB device, and the two must be the
        // same object.
        if (candidate->airPodsMaxUSBDevice() != device)
            continue;
        std::lock_guard lock(cache.mutex);
        // Two threads may finish the walk together. emplace keeps the entry that came first, so
        // both return the same device.
        auto [entry, added] = cache.bluetoothForUSB.emplace(device, candidate);
        return ifShown(entry->second);
    }
    return nullptr;
}

std::shared_ptr<HDXDevice> airpodsMaxUSBIfVisible(const std::shared_ptr<HDXDevice>& device)
{
    if (auto usb = device->airPodsMaxUSBDevice(); usb && !usb->isHidden())
        return usb;
    if (device->isAirPodsMaxUSB() && !device->isHidden())
        return device;
    return nullptr;
}

bool isSupportedDevice(const HDXDevice& device)
{
    // Whole UIDs are compared, which is why "BGMDevice" and "BGMDevice_UISounds" each need an
    // entry. "MenuBUSEngine:1" would count as supported.
    static constexpr std::array<std::string_view, 7> unsupported {"MenuBUSEngine:0", "GDAudioDevice_UID", "SonarworksEngine:0",
        "SoundIDReference_DeviceUID", "AppleUSBAudioEngine:Midronome", "BGMDevice_UISounds", "BGMDevice"};
    const std::string uid = uidOf(device);
    for (std::string_view each : unsupported) {
        if (uid == each)
            return false;
    }
    return true;
}

bool isStacked(const HDXDevice& device)
{
    if (uidOf(device).starts_with(TNStackedOutputUIDPrefix))
        return true;
    auto description = device.aggregateDescription();
    return description && description->isStackedDevice();
}

bool isUnsupportedAggregate(const HDXDevice& device)
{
    // The second test also catches a device that does not report itself as an aggregate but
    // carries the stacked UID prefix.
    return device.isAggregate() || isStacked(device);
}

// HDXDeviceManager+TNAudioPreferredDevices: the connected devices in the system's preferred order, the current system device first.
#include "HDXDeviceManager+TNAudioPreferredDevices.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "TNAudioSystemSettingsOrder.h"
#include "platform/System/FileContents.h"
#include "platform/System/SystemRoot.h"

namespace {

using Device = std::shared_ptr<HDXDevice>;
using DeviceList = std::vector<Device>;

struct PreferredList {
    const char* entry;   // In the settings file's "preferred devices".
    bool input;          // How the file's devices are looked up.
    Device (*head)(HDXDeviceManager& manager);
};

constexpr std::array<PreferredList, 3> kLists = {{
    {"input", true, currentSystemInput},
    {"output", false, currentSystemOutput},
    {"system output", false, currentSystemEffects},
}};

// The lists as last built, for the manager that built them.
struct PreferredCaches {
    std::mutex mutex;
    std::weak_ptr<const HDXDeviceManager> owner;     // Guarded by mutex.
    std::array<std::optional<DeviceList>, 3> lists;   // Guarded by mutex.
    // Raised by every reset, so that a list built across one is not kept. Guarded by mutex.
    uint64_t generation = 0;

    bool ownedBy(const HDXDeviceManager& manager) const { return owner.lock().get() == &manager; }
};

PreferredCaches& caches()
{
    static auto* shared = new PreferredCaches;   // Never destroyed: read while the process exits.
    return *shared;
}

DeviceList connectedOnly(const DeviceList& devices)
{
    DeviceList connected;
    for (const auto& device : devices) {
        if (device && device->isConnected())
            connected.push_back(device);
    }
    return connected;
}

std::vector<std::string> systemOrder(const char* entry)
{
    auto contents = platform::system::readFileContents(platform::system::SystemRoot::path(TNAudioSystemSettingsPath));
    if (!contents)
        return {};
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(contents->data()), contents->size());
    return TNAudioPreferredDeviceUIDs(bytes, entry);
}

DeviceList preferredDevices(HDXDeviceManager& manager, size_t which)
{
    auto& shared = caches();
    uint64_t generation = 0;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.ownedBy(manager) && shared.lists[which])
            return connectedOnly(*shared.lists[which]);
        generation = shared.generation;
    }
    const PreferredList& list = kLists[which];
    Device head = list.head(manager);
    DeviceList devices{head};
    for (const auto& uid : systemOrder(list.entry)) {
        Device device = manager.deviceWithDeviceUID(&uid, list.input);
        if (device && device != head)
            devices.push_back(device);
    }
    devices = connectedOnly(devices);
    std::lock_guard lock(shared.mutex);
    if (shared.generation != generation)
        return devices;
    if (!shared.ownedBy(manager)) {
        shared.owner = manager.weak_from_this();
        shared.lists = {};
    }
    shared.lists[which] = devices;
    return devices;
}

} // namespace

DeviceList preferredInputDevices(HDXDeviceManager& manager)
{
    return preferredDevices(manager, 0);
}

DeviceList preferredOutputDevices(HDXDeviceManager& manager)
{
    return preferredDevices(manager, 1);
}

DeviceList preferredSystemDevices(HDXDeviceManager& manager)
{
    return preferredDevices(manager, 2);
}

void resetSystemsPreferredDevicesCaches(HDXDeviceManager& manager)
{
    auto& shared = caches();
    std::lock_guard lock(shared.mutex);
    ++shared.generation;
    if (shared.ownedBy(manager))
        shared.lists = {};
}

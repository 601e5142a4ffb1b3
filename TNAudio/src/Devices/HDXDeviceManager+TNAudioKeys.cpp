// HDXDeviceManager+TNAudioKeys: the table of the engine's members added to the device manager.
#include "HDXDeviceManager+TNAudioKeys.h"

#include <mutex>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"

using platform::observation::AnyValue;

namespace {

using ManagerPtr = std::shared_ptr<HDXDeviceManager>;
using DevicePtr = std::shared_ptr<HDXDevice>;

// One row supplies both halves of a writable key: the getter and setter are plain functions that
// receive the manager being asked.
struct SystemDeviceKey {
    const char* name;
    DevicePtr (*get)(HDXDeviceManager&);
    void (*set)(HDXDeviceManager&, const DevicePtr&);
};

void registerKeys()
{
    const SystemDeviceKey systemDevices[] = {
        {"currentSystemOutput", currentSystemOutput, setCurrentSystemOutput},
        {"currentSystemInput", currentSystemInput, setCurrentSystemInput},
        {"currentSystemEffects", currentSystemEffects, setCurrentSystemEffects},
    };
    for (const SystemDeviceKey& key : systemDevices) {
        // Both lambdas copy their function pointer out of the row, because the table is local and
        // gone once registration returns, while the keys stay.
        HDXDeviceManager::addExtensionKey(key.name, {
            [get = key.get](const ManagerPtr& manager) { return AnyValue(get(*manager)); },
            [set = key.set](const ManagerPtr& manager, const AnyValue& value) {
                const DevicePtr* device = value.get<DevicePtr>();
                // A value of another type or a null device is refused before the setter runs, so
                // these keys cannot clear a system device.
                if (!device || !*device)
                    return false;
                set(*manager, *device);
                // Reports that the value was usable; the setter returns nothing, so its outcome is
                // not known here.
                return true;
            },
            {},
        });
    }
    const std::pair<const char*, DevicePtr (*)()> placeholders[] = {
        {"virtualDefaultOutput", virtualDefaultOutput},
        {"virtualDefaultInput", virtualDefaultInput},
        {"virtualEffectsDevice", virtualEffectsDevice},
    };
    for (const auto& entry : placeholders) {
        // A named copy, not a structured binding: clang 14, which builds the fuzzers, cannot capture one.
        DevicePtr (*placeholder)() = entry.second;
        // The placeholder function runs at every read, not at registration, so registering builds
        // no device. The null setter makes the key read-only.
        HDXDeviceManager::addExtensionKey(entry.first, {[placeholder](const ManagerPtr&) { return AnyValue(placeholder()); }, nullptr, {}});
    }
}

} // namespace

void TNAudioRegisterDeviceManagerKeys()
{
    static std::once_flag once;
    // Concurrent first callers wait here until the whole table is registered; later calls do
    // nothing.
    std::call_once(once, registerKeys);
}

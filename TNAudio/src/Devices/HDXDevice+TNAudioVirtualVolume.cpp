// HDXDevice+TNAudioVirtualVolume: the software volume and mute of a device without an effective hardware volume, and the factor they make.
#include "HDXDevice+TNAudioVirtualVolume.h"

#include "HDXDevice.h"
#include "HDXDeviceOverrides.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

using platform::foundation::Value;

namespace {

// The device's own monitor: one recursive mutex per object, shared by the
// objects whose addresses fall in one stripe. Process-wide, never destroyed.
std::recursive_mutex& deviceMonitor(const HDXDevice& device)
{
    static auto* stripes = new std::array<std::recursive_mutex, 64>;
    const size_t stripe = std::hash<const void*>{}(&device) % stripes->size();
    return (*stripes)[stripe];
}

// The stored number under `key` (booleans included). Read under the store's
// own lock alone: the store announces its changes while holding that lock, and
// observers read these members from there, so taking the device's monitor
// here as well would take the two locks in both orders and could deadlock
// against a writer.
std::optional<Value> storedNumber(const HDXDevice& device, std::string_view key)
{
    auto overrides = device.overrides();
    return overrides ? overrides->boolForKey(key) : std::nullopt;
}

void store(HDXDevice& device, std::optional<Value> value, std::string_view key)
{
    std::lock_guard monitor(deviceMonitor(device));
    device.setOverride(std::move(value), key);
}

bool hardwareMuteInUse(const HDXDevice& device)
{
    return device.hasMute() && !SVKEnabled(device);
}

const std::string kVirtualVolume(TNAudioVirtualVolumeKeyPath);
const std::string kVolume(SVKVolumeKey);
const std::string kMuted(SVKMutedKey);

} // namespace

bool SVKEnabled(const HDXDevice& device)
{
    // Only a stored Boolean false switches the software control on: a number 0
    // under the same key is some other writer's value, not this setting.
    auto overrides = device.overrides();
    auto hasVolume = overrides ? overrides->objectForKey(HDXDeviceHasVolumeKey) : std::nullopt;
    return hasVolume && hasVolume->boolean() == std::optional<bool>(false);
}

double SVKVolume(const HDXDevice& device)
{
    if (device.hasVolume())
        return 1.0;
    auto stored = storedNumber(device, SVKVolumeKey);
    return stored ? stored->doubleValue().value_or(1.0) : 1.0;
}

void setSVKVolume(HDXDevice& device, double volume)
{
    if (device.hasVolume())
        return;
    device.willChangeValueForKey(kVolume);
    device.willChangeValueForKey(kVirtualVolume);
    store(device, Value(volume), SVKVolumeKey);
    device.didChangeValueForKey(kVolume);
    device.didChangeValueForKey(kVirtualVolume);
}

bool SVKMuted(const HDXDevice& device)
{
    if (hardwareMuteInUse(device))
        return false;
    auto stored = storedNumber(device, SVKMutedKey);
    return stored && stored->boolValue().value_or(false);
}

void setSVKMuted(HDXDevice& device, bool muted)
{
    if (hardwareMuteInUse(device))
        return;
    device.willChangeValueForKey(kVirtualVolume);
    device.willChangeValueForKey(kMuted);
    store(device, Value(muted), SVKMutedKey);
    device.didChangeValueForKey(kMuted);
    device.didChangeValueForKey(kVirtualVolume);
}

bool SVKDuckingDisabled(const HDXDevice& device)
{
    auto stored = storedNumber(device, SVKDuckingDisabledKey);
    return stored && stored->boolValue().value_or(false);
}

void setSVKDuckingDisabled(HDXDevice& device, bool disabled)
{
    store(device, disabled ? std::optional(Value(true)) : std::nullopt, SVKDuckingDisabledKey);
}

double virtualVolume(const HDXDevice& device)
{
    if (SVKDuckingDisabled(device))
        return 1.0;
    return SVKMuted(device) ? 0.0 : SVKVolume(device);
}

void TNAudioRegisterVirtualVolumeKeys()
{
    using platform::observation::AnyValue;
    using DevicePtr = std::shared_ptr<HDXDevice>;
    static std::once_flag once;
    std::call_once(once, [] {
        HDXDevice::addExtensionKey("SVKEnabled", {[](const DevicePtr& d) { return AnyValue(SVKEnabled(*d)); }, nullptr, {}});
        HDXDevice::addExtensionKey("virtualVolume", {[](const DevicePtr& d) { return AnyValue(virtualVolume(*d)); }, nullptr, {}});
        HDXDevice::addExtensionKey(kVolume, {[](const DevicePtr& d) { return AnyValue(SVKVolume(*d)); },
            [](const DevicePtr& d, const AnyValue& value) {
                const double* volume = value.get<double>();
                if (volume)
                    setSVKVolume(*d, *volume);
                return volume != nullptr;
            },
            {}});
        HDXDevice::addExtensionKey(kMuted, {[](const DevicePtr& d) { return AnyValue(SVKMuted(*d)); },
            [](const DevicePtr& d, const AnyValue& value) {
                const bool* muted = value.get<bool>();
                if (muted)
                    setSVKMuted(*d, *muted);
                return muted != nullptr;
            },
            {}});
        HDXDevice::addExtensionKey(std::string(SVKDuckingDisabledKey), {[](const DevicePtr& d) { return AnyValue(SVKDuckingDisabled(*d)); },
            [](const DevicePtr& d, const AnyValue& value) {
                const bool* disabled = value.get<bool>();
                if (disabled)
                    setSVKDuckingDisabled(*d, *disabled);
                return disabled != nullptr;
            },
            {}});
    });
}

std::vector<std::shared_ptr<void>> observeVirtualVolume(const std::shared_ptr<HDXDevice>& device, std::function<void(double)> changed)
{
    std::vector<std::shared_ptr<void>> tokens;
    auto overrides = device->overrides();
    changed(virtualVolume(*device));
    if (!overrides)
        return tokens;
    std::weak_ptr<HDXDevice> weakDevice = device;
    for (std::string_view key : {SVKVolumeKey, SVKMutedKey, SVKDuckingDisabledKey}) {
        tokens.push_back(overrides->observe(std::string(key), platform::observation::Observable::New,
            [weakDevice, changed](const platform::observation::Observable::Change&) {
                if (auto device = weakDevice.lock())
                    changed(virtualVolume(*device));
            }));
    }
    return tokens;
}

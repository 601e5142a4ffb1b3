// TNAudioMeterDevices: the questions level meters ask about devices, in one place.
#pragma once

// Each answer comes from the engine's device extensions; the meters ask
// nothing of devices elsewhere, so how a role or a kind is decided is
// changed here alone. Any thread, unless a function says otherwise.

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXProcessReference.h"

#include <memory>
#include <optional>
#include <string>

namespace TNAudioMeterDevices {

using DevicePtr = std::shared_ptr<HDXDevice>;

// The roles a meter's configuration may name instead of a device; none while
// the engine has no such placeholder.
DevicePtr noRedirectDevice();
DevicePtr virtualEffectsDevice();
DevicePtr virtualDefaultOutput();
DevicePtr virtualDefaultInput();
bool isDummyDevice(const HDXDevice& device);

// The device that `device` stands for now (itself unless it is a placeholder).
DevicePtr resolved(const DevicePtr& device);
// An input that is Bluetooth or the noise-cancelling microphone.
bool requiresPassiveMetering(const HDXDevice& device);
// The device whose levels stand for `device`'s; never none for a device.
DevicePtr preferredMeterDevice(const DevicePtr& device);
// The device whose activity stands for `device`'s; none for placeholders.
DevicePtr preferredSourceDevice(const DevicePtr& device);
// The key under which a change of preferredSourceDevice() is announced on a device.
inline constexpr const char* kPreferredSourceDeviceKey = "preferredSourceDevice";
// The device, or the device that represents it, has processes doing IO.
bool isActive(const DevicePtr& device);
// The device's active processes but the exempt ones (the daemon's own).
HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device);
// The current system device of the device's direction.
bool isDefaultTN(const DevicePtr& device);

// The system's current devices, and the manager keys under which they change.
enum class SystemDevice { Output, Input, Effects };
DevicePtr currentSystemDevice(SystemDevice kind);
const char* currentSystemDeviceKey(SystemDevice kind);

// Connected, visible outputs but the stereo mix-down device.
HDXDeviceSet connectedOutputDevices(HDXDeviceManager& manager);

// "i", "od" and "uid" of the device.
HDXDeviceReference referenceOnDemand(const HDXDevice& device, bool onDemand);
// The shared process reference of the triple.
HDXProcessReference processReference(
    const std::optional<std::string>& bundleID, const std::optional<std::string>& processName, bool hierarchal);

} // namespace TNAudioMeterDevices

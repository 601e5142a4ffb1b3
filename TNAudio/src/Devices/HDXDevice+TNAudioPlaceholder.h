// HDXDevice+TNAudioPlaceholder: the seven placeholder devices that stand for a role, and the devices that stand in for others.
#pragma once

// A placeholder is an offline virtual device, built once on first use and
// kept for the process, that device lists, selections and meters hold in
// place of a real device: the current system output, input or effects
// device, no redirect, tracking the system output, and no device at all.
// Placeholders are compared by identity and carry the dummy marker, which
// nothing else sets. Any thread.

#include <memory>
#include <string_view>
#include <vector>

#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioSystemDeviceType.h"

// The UID prefix of every placeholder, for code that recognises them by UID.
inline constexpr std::string_view TNVirtualSystemDeviceUIDPrefix = "Tonara:VirtualSystemDevice-";

// Each the one shared placeholder ("No Redirect", "Track System Output",
// "Effects Output", "Default Output", "Default Input", and "No Device
// Available" for either direction). Null only while the device manager
// cannot make devices; the next call tries again.
std::shared_ptr<HDXDevice> noRedirectDevice();
std::shared_ptr<HDXDevice> trackSystemEffectsDevice();
std::shared_ptr<HDXDevice> virtualEffectsDevice();
std::shared_ptr<HDXDevice> virtualDefaultOutput();
std::shared_ptr<HDXDevice> virtualDefaultInput();
std::shared_ptr<HDXDevice> dummySystemOutput();
std::shared_ptr<HDXDevice> dummySystemInput();

bool isDummyDevice(const HDXDevice& device);
// The placeholders' builder sets the marker; tests mark stand-ins of their own with it.
void setIsDummyDevice(const std::shared_ptr<HDXDevice>& device, bool isDummy);

// The device `device` stands for now: for a role placeholder the system's
// current device of that role, for the USB side of headphones whose
// Bluetooth side is known that Bluetooth device, else the device itself.
// Follows the system devices at every call.
std::shared_ptr<HDXDevice> resolved(const std::shared_ptr<HDXDevice>& device);
// The device whose capture and activity stand for `device`: none for
// devices that must not be tapped and for placeholders.
std::shared_ptr<HDXDevice> preferredSourceDevice(const std::shared_ptr<HDXDevice>& device);
// The device whose levels are metered for `device`; never none for a device.
std::shared_ptr<HDXDevice> preferredMeterDevice(const std::shared_ptr<HDXDevice>& device);
// Whether processes do input or output on the device, or on the device that stands for it.
bool isActive(const std::shared_ptr<HDXDevice>& device);

// The placeholders whose resolved device follows the system device `kind`,
// in the order their changes are announced.
std::vector<std::shared_ptr<HDXDevice>> placeholderDevices(TNAudioSystemDeviceType kind);

// Adds "resolved", "isDummyDevice", "preferredSourceDevice",
// "preferredMeterDevice", "isActive" (announced with "activeProcesses"),
// "isValid", "isOutput" and "isWFVAD" to every device's keys, read-only.
// "resolved" is announced by the system-device tracking. Once per process;
// the engine calls it when it starts.
void TNAudioRegisterStandInDeviceKeys();

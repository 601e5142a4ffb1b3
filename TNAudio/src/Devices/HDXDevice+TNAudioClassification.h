// HDXDevice+TNAudioClassification: the kinds of device the engine treats apart, computed from the device's own properties.
#pragma once

// None of these tests stores state on the device; only the Bluetooth side
// found for a USB headphone device is remembered, process-wide. UIDs are
// compared exactly. Any thread.

#include <memory>
#include <string_view>

class HDXDevice;

// UID prefix of the virtual devices behind the user's output groups.
inline constexpr std::string_view TNOutputGroupUIDPrefix = "TNOutputGroup::";
// UID prefix of the virtual devices that render network routes.
inline constexpr std::string_view TNNetworkRouteUIDPrefix = "com.velmora.Relaydock:";
// UID prefix of the system's stacked (multi-output) devices.
inline constexpr std::string_view TNStackedOutputUIDPrefix = "~:AMS2_StackedOutput:";
// UID of an outside noise-cancelling microphone that needs passive metering.
inline constexpr std::string_view TNPassiveMeteringInputUID = "KrispAudioDeviceMic";

bool isStereoMixDownDevice(const HDXDevice& device);
// The device manager's stereo mix-down output, or none.
std::shared_ptr<HDXDevice> stereoMixDown();
bool isDeviceGroup(const HDXDevice& device);
// Ignored devices, and hidden ones except the mix-down, output groups,
// network routes and USB headphones.
bool isExludedFromTap(const HDXDevice& device);
bool requiresPassiveMetering(const HDXDevice& device);
bool isVisible(const HDXDevice& device);
// The other direction of the same hardware, or none.
std::shared_ptr<HDXDevice> counterpart(const std::shared_ptr<HDXDevice>& device);
// For the USB side of the headphones that also connect by Bluetooth, the
// Bluetooth device while it is connected and visible.
std::shared_ptr<HDXDevice> airpodsMaxBTCounterpart(const std::shared_ptr<HDXDevice>& device);
// The USB side to show for such headphones: the device's own USB device, or
// the device itself when it is that side; none when hidden.
std::shared_ptr<HDXDevice> airpodsMaxUSBIfVisible(const std::shared_ptr<HDXDevice>& device);
// False for the seven devices known not to work with the system.
bool isSupportedDevice(const HDXDevice& device);
// Aggregates and stacked devices.
bool isUnsupportedAggregate(const HDXDevice& device);
// A stacked (multi-output) device, by its UID or its aggregate description.
bool isStacked(const HDXDevice& device);

// SystemDeviceSelections: the shared selections of the system output, input and sound-effects device, bound both ways
// to the device manager's current device of each role, and the user's picks recorded through them.
#pragma once

// A new selection switches the system device (unless it is hidden, or the
// selection holds two devices); a switch made by the system or another
// program becomes the selection, on the main thread whatever thread the
// manager announced it on, and is not recorded as a pick. The controllers
// (DeviceSelectionController::systemOutput() and its two siblings) and their
// bindings live for the process.

#include <memory>
#include <string>
#include <vector>

#include "DeviceSelectionController.h"
#include "platform/Combine/AnyCancellable.h"

class DeviceList;
class HDXDeviceManager;

// The registry's controller for `list`, made on first use. Lists of other
// roles than the three system ones follow the system output.
std::shared_ptr<DeviceSelectionController> systemSelectionController(const std::shared_ptr<DeviceList>& list);
// A system-role controller with its bindings to the current device manager,
// outside the registry: what the registry keeps, and what tests make afresh
// for each device manager. Its user picks are recorded like the shared ones'.
struct SystemSelectionBinding {
    std::shared_ptr<DeviceSelectionController> controller;
    std::vector<platform::combine::AnyCancellable> bindings;
};
SystemSelectionBinding makeSystemSelectionController(const std::shared_ptr<DeviceList>& list);
// For tests whose device manager replaced the one the shared controllers
// were bound to: binds them to the current one and selects each role's
// current device. Main thread.
void rebindSystemDeviceSelections();
// Whether `uid` is a system-role controller's.
bool isSystemSelectionUID(const std::string& uid);
// Records the first of `devices` as the user's pick for the controller's
// role: for the output and input controllers under the device's own
// direction, announced to other programs; for sound effects, unannounced.
// Nothing for an empty set. Main thread.
void recordSystemDevicePick(const DeviceSelectionController& controller, const DeviceSelectionController::DeviceSet& devices);
// The device sound effects default to: the Track System Output placeholder
// while alerts follow the system output, else the system's sound-effects device.
std::shared_ptr<HDXDevice> soundEffectsDeviceDefault(HDXDeviceManager& manager);

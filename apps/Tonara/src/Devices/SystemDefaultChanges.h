// SystemDefaultChanges: the answers to every change of the system output, input and sound-effects device, the user's picks, the known devices and the replacement device.
#pragma once

// A change of the system output or input is handled on the main queue 0.35 s
// after it arrives (the settle window of the enforcement and a little more),
// each change with the device it reported; a change of the sound-effects
// device is handled at the next turn of the main queue. Handling a change
// forgets a pick the system's AirPods switching displaced, runs the
// enforcement pass, and tells the user which device the role now uses,
// unless ordering of the role is off while AirPods are connected (then a
// sound-effects pick the AirPods took over is put back). Main thread unless
// said otherwise: the picks, the known sets and the last system input have no
// lock.

#include <memory>
#include <set>
#include <string>

#include "SystemDevicePicks.h"
#include "TNNotificationID.h"

class HDXDevice;
class HDXDeviceManager;
struct PriorityEnforcementContext;

// Any thread: the delivering thread of the device manager's change.
void scheduleSystemOutputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
void scheduleSystemInputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
void handleSystemEffectsChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);

// The handlers of the output and input, as the scheduling runs them.
void handleSystemOutputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
void handleSystemInputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);

// One change of a role's device. `key` is the role's key without a device;
// `suppressForNetworkRoute` keeps the notice back for a network route device.
void handleSystemDeviceChange(const std::shared_ptr<HDXDevice>& device, const PriorityDeviceKey& key, bool orderingIsOn,
    bool suppressForNetworkRoute, TNNotificationID noticeID, const std::string& title, const std::string& message,
    const PriorityEnforcementContext& context);

// A device announced as a system-device choice (by another program of the
// user, through the engine): it becomes the pick of its direction and the
// system device when it is not already. An output-only Bluetooth input is
// ignored.
void recordSystemDevicePick(const std::shared_ptr<HDXDevice>& device);
// The user's recorded input, or none.
std::shared_ptr<HDXDevice> pickedSystemInput();

// Each current system input: kept unless it is the placeholder input or an
// output-only Bluetooth input.
void noteSystemInput(const std::shared_ptr<HDXDevice>& device);
std::shared_ptr<HDXDevice> trackedLastSystemInput();

// The best other device when `ignoring` must not be used: a sound-effects
// device first when asked for, then by the ordering of `ignoring`'s
// direction (its ranked list, else the system's preferred list, else any
// connected device), never a device hidden from the user. None when there is
// no other.
std::shared_ptr<HDXDevice> preferredDevice(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& ignoring, bool soundEffects);

// Whether an announced pick of the order should go on being announced: only
// while its direction's ordering is on and the user picked nothing for
// `key`, and not while known AirPods rank above it.
bool shouldKeepAnnouncingPick(const std::shared_ptr<HDXDevice>& device, const PriorityDeviceKey& key);

// The devices seen connected during this run, by direction. An added device
// gets its observers; a removed one stays only while it has a place in the
// output or input order.
void updateKnownDevices(const std::set<std::shared_ptr<HDXDevice>>& added, const std::set<std::shared_ptr<HDXDevice>>& removed);
const std::set<std::shared_ptr<HDXDevice>>& knownOutputDevices();
const std::set<std::shared_ptr<HDXDevice>>& knownInputDevices();
// Takes `device` out of both known sets, as the user forgetting it asks.
void forgetKnownDevice(const std::shared_ptr<HDXDevice>& device);

// Empties the known sets and the last system input, for tests.
void forgetKnownDevices();

// SystemDefaultChanges: the answers to every change of the system's output, input and sound-effects devices, the user's picks and the known devices.
#pragma once

// Called by the preferred order's start from the threads its observations
// deliver on, as each function says; the state behind them is the main
// thread's.

#include <memory>
#include <set>

class HDXDevice;
class HDXDeviceManager;
struct PriorityEnforcementContext;

// A new system output or input, on the thread that reported it.
void scheduleSystemOutputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
void scheduleSystemInputChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
// A new sound-effects device, on the thread that reported it.
void handleSystemEffectsChange(const std::shared_ptr<HDXDevice>& device, const PriorityEnforcementContext& context);
// A device another program announced as the user's system-device choice. Main thread.
void recordSystemDevicePick(const std::shared_ptr<HDXDevice>& device);
// Each system input, the one at the start first. Main thread.
void noteSystemInput(const std::shared_ptr<HDXDevice>& device);
// Devices that came and went among those the known-device tracking follows. Main thread.
void updateKnownDevices(const std::set<std::shared_ptr<HDXDevice>>& added, const std::set<std::shared_ptr<HDXDevice>>& removed);
// The latest system input that was neither the placeholder input nor an output-only Bluetooth input. Main thread.
std::shared_ptr<HDXDevice> trackedLastSystemInput();
// The best other device when `ignoring` must not be used (a sound-effects device when asked); on the shared
// device manager whatever the receiver. Main thread.
std::shared_ptr<HDXDevice> preferredDevice(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& ignoring, bool soundEffects);

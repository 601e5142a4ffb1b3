// HDXDeviceManager+TNAudioDeviceSets: sets of connected devices that each answer one question, and the device predicates behind them.
#pragma once

// Computed from the device library's live state at every call: nothing is
// cached or observed, and a set is a snapshot that may be out of date once
// it is used. Hidden devices and the stereo mix-down device are in no set.
// Any thread.

#include "HDXDeviceManager.h"

// Neither hidden nor the stereo mix-down device.
bool isValid(const HDXDevice& device);
bool isOutput(const HDXDevice& device);
// A virtual device of the maker's virtual-device product.
bool isWFVAD(const HDXDevice& device);

// Connected devices (each direction its own object) that are valid.
HDXDeviceSet validConnectedDevices(const HDXDeviceManager& manager);
HDXDeviceSet connectedOutputDevices(const HDXDeviceManager& manager);
HDXDeviceSet connectedInputDevices(const HDXDeviceManager& manager);
// What the connected outputs resolve to; outputs that resolve alike count once.
HDXDeviceSet connectedOutputDevicesResolved(const HDXDeviceManager& manager);
// Valid connected devices that a process holds in exclusive mode.
HDXDeviceSet hoggedDevices(const HDXDeviceManager& manager);
// Valid connected devices whose stream format cannot be mixed, or that report none.
HDXDeviceSet unmixableDevices(const HDXDeviceManager& manager);

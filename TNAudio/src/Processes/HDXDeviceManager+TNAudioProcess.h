// The device lists the process manager assigns to sources: hogged devices and unmixable devices.
#pragma once

// Both leave out hidden devices and the stereo mix-down device. Any thread.

#include "HDXDeviceManager.h"

// Connected devices that a process holds in exclusive mode.
HDXDeviceSet hoggedDevices(const HDXDeviceManager& manager);
// Connected devices whose stream format cannot be mixed.
HDXDeviceSet unmixableDevices(const HDXDeviceManager& manager);

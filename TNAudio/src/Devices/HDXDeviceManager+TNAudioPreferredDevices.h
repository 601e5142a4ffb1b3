// HDXDeviceManager+TNAudioPreferredDevices: the connected devices in the system's preferred order, the current system device first.
#pragma once

// Each list starts with the current system device of its kind, followed by
// the devices of the system's audio settings file for that direction, and
// holds only connected devices. A list is kept once built, until the caches
// are reset: every attempt to set a default device resets them. A kept list
// loses devices that disconnect but gains none. Any thread.

#include <memory>
#include <vector>

#include "HDXDeviceManager.h"

std::vector<std::shared_ptr<HDXDevice>> preferredInputDevices(HDXDeviceManager& manager);
std::vector<std::shared_ptr<HDXDevice>> preferredOutputDevices(HDXDeviceManager& manager);
// The alert devices' order.
std::vector<std::shared_ptr<HDXDevice>> preferredSystemDevices(HDXDeviceManager& manager);
void resetSystemsPreferredDevicesCaches(HDXDeviceManager& manager);

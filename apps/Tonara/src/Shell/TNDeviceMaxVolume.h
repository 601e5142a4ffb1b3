// The user's maximum volume of a device, as the device rows observe it.
#pragma once

#include <memory>

#include "platform/Combine/Published.h"

class HDXDevice;

// One observable value per device, kept with the device and 1.0 until set;
// the device layer's own store of it replaces this once it lands. Any thread:
// its publisher delivers on the thread that sets it.
const std::shared_ptr<platform::combine::Published<double>>& maxVolumeOfDevice(HDXDevice& device);

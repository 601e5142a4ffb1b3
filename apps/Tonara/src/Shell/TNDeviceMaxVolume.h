// The user's maximum volume of a device, as the device rows and the volume controllers observe it.
#pragma once

#include <memory>

#include "platform/Combine/Published.h"

class HDXDevice;

// One observable value per device, kept with the device: it starts from the
// device's stored maximum ("TNDeviceMaxVolumeKey" of its overrides, 1.0 when
// absent or not a number), and the device layer's setMaxVolume() stores the
// override and then sets it. Any thread: its publisher delivers on the
// thread that sets it.
const std::shared_ptr<platform::combine::Published<double>>& maxVolumeOfDevice(HDXDevice& device);

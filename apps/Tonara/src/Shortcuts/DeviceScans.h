// DeviceScans: the network-receiver and Bluetooth scans every device listing of the actions starts first.
#pragma once

// Each scan only starts (a quarter of a second of network browsing, the
// same of Bluetooth discovery) and returns at once; both are awaited, as
// two child tasks on the main actor, before anything is listed. What they
// find reaches the device lists, and so a later listing, as it arrives.

#include "platform/Concurrency/Async.h"

inline constexpr double kShortcutsDeviceScanSeconds = 0.25;

platform::concurrency::Async<void> performDeviceScans();

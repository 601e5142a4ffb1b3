// The device reference the engine hands to graphs, meters and taps, with its on-demand flag.
#pragma once

#include "HDXDevice.h"
#include "HDXDeviceReference.h"

// A new reference of exactly "i" (the device's side), "od" and "uid" (the
// device's UID, empty when it has none). Any thread.
HDXDeviceReference HDXReference(const HDXDevice& device, bool onDemand);


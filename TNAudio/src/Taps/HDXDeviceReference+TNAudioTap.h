// HDXDeviceReference+TNAudioTap: the device a player's or a source's reference stands for now.
#pragma once

#include <memory>

#include "HDXDevice.h"
#include "HDXDeviceReference.h"

// Never none: a default reference is the current system input or output, any
// other virtual one the current effects device (the output while alerts
// follow it), and a reference whose device is gone the placeholder system
// input or output of its side. Any thread.
std::shared_ptr<HDXDevice> resolved(const HDXDeviceReference& reference);

// HDXDevice+TNAudioHardwareProperties: three HAL properties of a device read once and written behind, and two views of an aggregate.
#pragma once

// The listening mode ("lstm"), an aggregate's main sub-device ("amst") and
// its active sub-devices ("agrp") read as plain properties: the first read
// asks the HAL and keeps the value; a write that differs from the value last
// asked for goes to the HAL on the publisher queue, in the order written.
// Once the HAL took it, the value is kept and announced on the main thread
// ("listeningMode", "preferredSourceDevice" for the main sub-device,
// "activeSubdevices"); a write the HAL refuses keeps the old value, announces
// nothing and makes the next read ask the HAL again. A write for a device
// gone before its turn writes nothing. Writing no main sub-device writes
// nothing to the HAL and is kept as written. Any thread; the HAL is never
// called holding a lock.

#include <memory>
#include <vector>

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Dictionary.h"

class HDXDevice;

// The hardware's own values, passed through; 0 when the HAL gives none.
UInt32 listeningMode(const std::shared_ptr<HDXDevice>& device);
void setListeningMode(const std::shared_ptr<HDXDevice>& device, UInt32 mode);

// None when the HAL names no device the manager knows.
std::shared_ptr<HDXDevice> preferredSubdevice(const std::shared_ptr<HDXDevice>& device);
void setPreferredSubdevice(const std::shared_ptr<HDXDevice>& device, std::shared_ptr<HDXDevice> subdevice);

// Audio object identifiers; empty for a device that is no aggregate.
std::vector<UInt32> activeSubdevices(const std::shared_ptr<HDXDevice>& device);
void setActiveSubdevices(const std::shared_ptr<HDXDevice>& device, std::vector<UInt32> subdevices);

// The sub-devices of the device's direction in the aggregate description's
// order, those the manager does not know left out; empty for other devices.
std::vector<std::shared_ptr<HDXDevice>> subdevices(const HDXDevice& device);
// The aggregate description's composition; empty for other devices.
platform::foundation::Dictionary aggregateComposition(const HDXDevice& device);

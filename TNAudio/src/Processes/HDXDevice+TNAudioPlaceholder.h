// Placeholder devices: the marker a virtual system device made from a configuration carries, and the device it stands for.
#pragma once

// A placeholder stands in for a system device (the system output, the sound
// effects device) until a real one is named. Whoever makes placeholders marks
// them and installs the resolver that says which real device each stands for
// now. Any thread.

#include <functional>
#include <memory>

#include "HDXDevice.h"

bool isDummyDevice(const HDXDevice& device);
void setIsDummyDevice(const std::shared_ptr<HDXDevice>& device, bool isDummy);

using HDXPlaceholderResolver = std::function<std::shared_ptr<HDXDevice>(const std::shared_ptr<HDXDevice>& placeholder)>;
void setPlaceholderResolver(HDXPlaceholderResolver resolver);

// The device itself, or for a placeholder the real device behind it (the
// placeholder itself while no resolver names one).
std::shared_ptr<HDXDevice> resolved(const std::shared_ptr<HDXDevice>& device);

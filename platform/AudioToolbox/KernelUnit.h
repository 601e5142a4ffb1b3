// KernelUnit: the built-in units' signal processing and misbehaviour.
#pragma once

#include "platform/AudioToolbox/UnitInstance.h"

#include <memory>

namespace platform::audiotoolbox {

// A new instance of a built-in unit, as its record's behaviour says.
std::unique_ptr<UnitInstance> makeKernelUnit(const ComponentRecord& record);

} // namespace platform::audiotoolbox

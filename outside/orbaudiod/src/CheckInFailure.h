// CheckInFailure: why the daemon could not take its bootstrap name, in words a user can act on.
#pragma once

#include "platform/Mach/MachTypes.h"

#include <string>

namespace orbaudiod {

// The reason bootstrapCheckIn(name) gave `status`: another instance and its
// socket, the directory check that failed, or the names that are allowed.
std::string checkInFailure(platform::mach::KernReturn status, const std::string& name);

} // namespace orbaudiod

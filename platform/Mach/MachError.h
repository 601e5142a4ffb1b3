// MachError: readable texts for the status codes of MachTypes.h.
#pragma once

#include "platform/Mach/MachTypes.h"

namespace platform::mach {

// The platform's text for a status (what mach_error_string gives), e.g.
// "(ipc/send) timed out" for MACH_SEND_TIMED_OUT; "unknown error code" for
// codes it does not know. The text is static.
const char* errorString(KernReturn status);

} // namespace platform::mach

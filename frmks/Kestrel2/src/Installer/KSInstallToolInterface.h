// KSInstallToolInterface: the two protocols the engine and the install tool speak over XPC, and the tool's service name.
#pragma once

#include "platform/XPC/XPCInterface.h"

inline constexpr const char* KSInstallToolServiceName = "com.velmora.orbinstaller";

// Offered by the tool: "checkin:action:hotswap:" (the engine's listener
// endpoint, the action's noun, the hot-swap flag) and "terminate".
platform::xpc::Interface KSInstallServerInterface();
// Offered by the engine: "complete:" (nil for success, or the tool's error).
platform::xpc::Interface KSInstallClientInterface();

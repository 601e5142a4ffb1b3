// XPCPeerCredentials: which process holds the receive right behind a send right.
#pragma once

#include "platform/Mach/MachTypes.h"
#include "platform/XPC/XPCTypes.h"

#include <optional>

namespace platform::xpc {

// This process for a port of its own; for a port of another process, the
// kernel's credentials of the socket that carries the right, which name the
// process that made the port's socket pair (its receiver) or served its
// bootstrap name. Nothing for a name that holds no live send right.
std::optional<PeerCredentials> peerCredentials(mach::PortName sendRight);

} // namespace platform::xpc

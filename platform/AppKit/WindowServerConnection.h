// platform::appkit window-server connection: the process's default connection and the properties set on it.
#pragma once

// A process talks to the window server over one default connection, known by
// a number. Properties are named values a connection sets on a target
// connection it owns (the process's own, passed as both): "SetsCursorInBackground"
// lets a process that is not the active application set the cursor. The
// stand-in keeps what was set, for the process's own connection only. Any thread.
//
//     setConnectionProperty(mainConnectionID(), mainConnectionID(), "SetsCursorInBackground", Value(true));

#include "platform/Foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::appkit {

using ConnectionID = uint32_t;

ConnectionID mainConnectionID();
// 0 on success; 1000 (an illegal argument) for a connection other than the process's or a target it does not own.
int32_t setConnectionProperty(ConnectionID target, ConnectionID owner, const std::string& key, foundation::Value value);
std::optional<foundation::Value> connectionProperty(ConnectionID target, const std::string& key);
void resetConnectionPropertiesForTesting();

} // namespace platform::appkit

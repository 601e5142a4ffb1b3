// platform::system workspace notifications: what the workspace posts on the default notification centre.
#pragma once

#include <string_view>

namespace platform::system {

// The machine woke from sleep. Posted by whatever stands for the power
// manager (tests, tools); no object, no user information.
inline constexpr std::string_view kWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

} // namespace platform::system

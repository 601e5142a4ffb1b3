// platform::system workspace notifications: the workspace's own notification centre and its wake notice, for libraries below the window toolkit.
#pragma once

#include "platform/Observation/NotificationCenter.h"

#include <string_view>

namespace platform::system {

// The machine woke from sleep. No user information.
inline constexpr std::string_view kWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

// The workspace's own centre, not the default one. The workspace
// (platform::appkit::Workspace) posts its sleep, wake, session and
// activation notices here, so a library that cannot reach the window
// toolkit still hears them. Lives for the process. Any thread.
observation::NotificationCenter& workspaceNotificationCenter();

} // namespace platform::system

// platform::appkit::frontmostApplication: the workspace's frontmost application, as the window-server scene says.
#pragma once

#include "platform/System/RunningApplications.h"

#include <optional>

namespace platform::appkit {

// The scene's frontmost pid with what the running applications know of it
// (the pid alone when they do not list it); none when the scene names none.
// Any thread.
std::optional<system::RunningApplication> frontmostApplication();

} // namespace platform::appkit

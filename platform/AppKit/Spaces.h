// platform::appkit Spaces: whether a window is on the Space the user is looking at, and the workspace's notice that
// the user moved to another Space.
#pragma once

// The desktop here has one Space; the window server (a test) scripts a move
// to another one: it says which windows stay behind (setOnActiveSpace with
// false) and posts the notice on the shared workspace's notification centre
// (postActiveSpaceDidChange). A window is on the active Space until it is
// left behind, and again once it is said to be. Main thread.
//
//     platform::appkit::setOnActiveSpace(*popover, false);
//     platform::appkit::postActiveSpaceDidChange();   // observers of the notice hear it

#include "platform/AppKit/Window.h"

namespace platform::appkit {

inline constexpr const char* WorkspaceActiveSpaceDidChangeNotification = "NSWorkspaceActiveSpaceDidChangeNotification";

bool isOnActiveSpace(const Window& window);
void setOnActiveSpace(const Window& window, bool onActiveSpace);
void postActiveSpaceDidChange();

} // namespace platform::appkit

#include "platform/AppKit/Spaces.h"

#include <unordered_set>

#include "platform/AppKit/Workspace.h"

namespace platform::appkit {

namespace {

// Window numbers, so that a window that is gone leaves nothing that could be taken for a later one of its address.
std::unordered_set<uint32_t>& windowsLeftBehind()
{
    static auto* left = new std::unordered_set<uint32_t>;
    return *left;
}

} // namespace

bool isOnActiveSpace(const Window& window)
{
    return !windowsLeftBehind().contains(window.windowNumber());
}

void setOnActiveSpace(const Window& window, bool onActiveSpace)
{
    if (onActiveSpace)
        windowsLeftBehind().erase(window.windowNumber());
    else
        windowsLeftBehind().insert(window.windowNumber());
}

void postActiveSpaceDidChange()
{
    Workspace::shared().notificationCenter().post(WorkspaceActiveSpaceDidChangeNotification, nullptr);
}

} // namespace platform::appkit

// platform::system workspace notifications: the one centre the workspace posts on.
#include "WorkspaceNotifications.h"

namespace platform::system {

observation::NotificationCenter& workspaceNotificationCenter()
{
    static auto* center = new observation::NotificationCenter();   // Never destroyed: observers may outlive main().
    return *center;
}

} // namespace platform::system

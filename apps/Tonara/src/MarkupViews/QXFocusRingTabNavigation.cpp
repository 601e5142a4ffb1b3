// QXFocusRingTabNavigation: the flag and its change notice.
#include "QXFocusRingTabNavigation.h"

#include "platform/Observation/NotificationCenter.h"

namespace {

bool& navigating()
{
    static bool active = false;
    return active;
}

} // namespace

bool QXFocusRingTabNavigation::active()
{
    return navigating();
}

void QXFocusRingTabNavigation::setActive(bool active)
{
    if (navigating() == active)
        return;
    navigating() = active;
    platform::observation::NotificationCenter::defaultCenter().post(kQXFocusRingTabNavigationDidChangeNotification, nullptr);
}

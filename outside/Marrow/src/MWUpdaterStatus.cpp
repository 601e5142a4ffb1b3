// MWUpdaterStatus: the updater's change notice.
#include "MWUpdaterStatus.h"

#include "platform/Observation/NotificationCenter.h"

void MWPostUpdaterStatusDidChange()
{
    platform::observation::NotificationCenter::defaultCenter().post(MWUpdaterStatusDidChangeNotification);
}

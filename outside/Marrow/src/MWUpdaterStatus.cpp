// MWUpdaterStatus: the updater's change notice and the version centre's finding.
#include "MWUpdaterStatus.h"

#include "platform/Observation/NotificationCenter.h"

void MWPostUpdaterStatusDidChange()
{
    platform::observation::NotificationCenter::defaultCenter().post(MWUpdaterStatusDidChangeNotification);
}

MWVersionCenter& MWVersionCenter::shared()
{
    static auto* center = new MWVersionCenter();   // Read by views at exit, so never destroyed.
    return *center;
}

void MWVersionCenter::setPastVersionCheckFoundNewVersion(bool found)
{
    if (m_foundNewVersion.exchange(found) != found)
        MWPostUpdaterStatusDidChange();
}

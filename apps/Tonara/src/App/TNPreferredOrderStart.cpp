// TNPreferredOrderStart: the preferred device order started on the shared device manager, over the output-group list.
#include "TNPreferredOrderStart.h"

#include <mutex>

#include "HDXDeviceManager.h"
#include "PriorityEnforcement.h"
#include "TNOutputGroupList.h"

void TNStartKnownDeviceTracking()
{
    startKnownDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
}

void TNStartDevicePriorityEnforcement()
{
    TNPriorityOutputGroups groups;
    groups.groups = [] {
        const std::shared_ptr<TNOutputGroupList>& list = TNOutputGroupList::shared();
        std::vector<TNPriorityOutputGroups::Group> copied;
        std::lock_guard lock(list->lock());
        for (const std::shared_ptr<TNOutputGroup>& group : list->groups())
            copied.push_back({group->device(), {group->devices().begin(), group->devices().end()}});
        return copied;
    };
    // The list records the daemon's process and asks each group without a pending update for its device.
    groups.refreshVirtualDevices = [] { TNOutputGroupList::shared()->handleDaemonStatus(false); };
    setPriorityOutputGroups(std::move(groups));
    startDevicePriorityEnforcement(*HDXDeviceManager::sharedDeviceManager());
}

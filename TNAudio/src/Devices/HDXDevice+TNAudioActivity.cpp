// HDXDevice+TNAudioActivity: activity without exempt processes, the daemon's players and the playback test.
#include "HDXDevice+TNAudioActivity.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device)
{
    HDXProcessSet active = device.activeProcesses();
    std::erase_if(active, [](const std::shared_ptr<HDXProcess>& process) { return process->isExempt(); });
    return active;
}

bool isActiveNonExempt(const HDXDevice& device)
{
    return !activeProcessesWithoutExempt(device).empty();
}

std::vector<HDXPlayer> players(const HDXDevice& device)
{
    auto config = KSAudiodClient::sharedClient()->virtualDeviceForUID(device.deviceUID().value_or(""));
    return config ? config->players() : std::vector<HDXPlayer>();
}

bool changeAffectsPlayback(const HDXDevice& device)
{
    if (device.isAggregate())
        return false;
    const std::string uid = device.deviceUID().value_or("");
    if (uid.starts_with(HDXDeviceWirefoldUIDPrefix) || uid.starts_with(TNOutputGroupUIDPrefix) || uid.starts_with(TNNetworkRouteUIDPrefix))
        return false;
    for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
        if (process->isActive() && !process->isExempt())
            return true;
    }
    return false;
}

// KSInstallerDaemon: the shared seam, its stand-in for "no client", and the runners read from the driver's property.
#include "KSInstallerDaemon.h"

#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "platform/System/SharedInstance.h"

#include <utility>

namespace {

class NoDaemonClient : public KSInstallerDaemon {
public:
    bool isConnected() const override { return false; }
    std::optional<std::string> version() const override { return std::nullopt; }
    std::vector<std::string> wirefoldDeviceUIDs() const override { return {}; }
};

platform::system::SharedInstance<KSInstallerDaemon, NoDaemonClient> s_shared;

} // namespace

std::shared_ptr<KSInstallerDaemon> KSInstallerDaemon::shared()
{
    return s_shared.get();
}

void KSInstallerDaemon::setShared(std::shared_ptr<KSInstallerDaemon> daemon)
{
    s_shared.set(std::move(daemon));
}

std::vector<pid_t> KSInstallerDaemon::runnersForVirtualDevice(const std::string& uid) const
{
    const AudioObjectID device = HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid);
    if (device == kAudioObjectUnknown)
        return {};
    auto property = HDXPropertyAddress::ksPlugInDeviceRunners().objectForObjectID(device);
    const platform::foundation::Value* runners = property ? property->find("runners") : nullptr;
    std::vector<pid_t> pids;
    if (!runners || !runners->array())
        return pids;
    for (const platform::foundation::Value& runner : *runners->array()) {
        if (auto pid = runner.intValue())
            pids.push_back(*pid);
    }
    return pids;
}

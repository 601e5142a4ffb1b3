// RLYVirtualDeviceHost: the system's host, the daemon client and the shared device manager.
#include "RLYVirtualDeviceHost.h"

#include "HDXDeviceManager.h"
#include "HDXDeviceQueries.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"

namespace {

// Forwards each request to one of three shared objects: the daemon client for finding, updating,
// creating and deleting virtual devices, the device manager for the connected set, hidden devices
// and refreshes, and the device queries for the system's object. It keeps no state and takes no
// lock, so a call runs on the caller's thread and returns what the callee answered. system() hands
// the same instance to every caller.
class SystemHost final : public RLYVirtualDeviceHost {
public:
    HDXDeviceSet connectedDevices() override { return HDXDeviceManager::sharedDeviceManager()->connectedDevices(); }
    std::shared_ptr<HDXVirtualDeviceConfig> virtualDeviceForUID(const std::string& uid) override
    {
        return KSAudiodClient::sharedClient()->virtualDeviceForUID(uid);
    }
    platform::Result<void> updateVirtualDevice(const HDXVirtualDeviceConfig& config) override
    {
        // The client takes a pointer; made from a reference, it is never null here.
        return KSAudiodClient::sharedClient()->updateVirtualDevice(&config);
    }
    platform::Result<std::vector<std::shared_ptr<HDXDevice>>> createVirtualDevice(const HDXVirtualDeviceConfig& config) override
    {
        return KSAudiodClient::sharedClient()->createVirtualDevice(&config);
    }
    platform::Result<void> deleteVirtualDevice(const std::string& uid) override
    {
        return KSAudiodClient::sharedClient()->deleteVirtualDevice(&uid);
    }
    AudioObjectID deviceIDForDeviceUID(const std::string& uid) override
    {
        return HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid);
    }
    void allowHiddenDevice(const std::string& uid) override { HDXDeviceManager::sharedDeviceManager()->allowHiddenDevice(&uid); }
    void needsDevicesUpdate() override { HDXDeviceManager::sharedDeviceManager()->needsDevicesUpdate(); }
};

} // namespace

const std::shared_ptr<RLYVirtualDeviceHost>& RLYVirtualDeviceHost::system()
{
    // Kept for the process: queue threads may still reach it at exit.
    static const auto* host = new std::shared_ptr<RLYVirtualDeviceHost>(std::make_shared<SystemHost>());
    return *host;
}

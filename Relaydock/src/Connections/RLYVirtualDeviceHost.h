// RLYVirtualDeviceHost: what route code asks of the audio daemon and the device manager about virtual devices.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Result.h"

class HDXVirtualDeviceConfig;

// One seam so that the settings manager and the mutation coordinator can be
// driven by a daemon whose devices appear and leave on the virtual clock.
// system() forwards to KSAudiodClient::sharedClient() and the shared device
// manager, read on whichever thread calls.
class RLYVirtualDeviceHost {
public:
    virtual ~RLYVirtualDeviceHost() = default;
    static const std::shared_ptr<RLYVirtualDeviceHost>& system();

    virtual HDXDeviceSet connectedDevices() = 0;
    // The daemon's configuration under `uid`, or none.
    virtual std::shared_ptr<HDXVirtualDeviceConfig> virtualDeviceForUID(const std::string& uid) = 0;
    virtual platform::Result<void> updateVirtualDevice(const HDXVirtualDeviceConfig& config) = 0;
    // The new device's objects, input side first.
    virtual platform::Result<std::vector<std::shared_ptr<HDXDevice>>> createVirtualDevice(const HDXVirtualDeviceConfig& config) = 0;
    virtual platform::Result<void> deleteVirtualDevice(const std::string& uid) = 0;
    // The system's object for `uid`, 0 when it lists none.
    virtual AudioObjectID deviceIDForDeviceUID(const std::string& uid) = 0;
    virtual void allowHiddenDevice(const std::string& uid) = 0;
    virtual void needsDevicesUpdate() = 0;
};

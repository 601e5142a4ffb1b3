// KSInstallerDaemon: what the installer's state queries ask of the daemon client, behind one seam.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// By default the process's daemon client (KSAudiodClient::sharedClient(),
// made and connected on first use) answers; tests install answers of their
// own with setShared(). Any thread; implementations answer synchronously.
class KSInstallerDaemon {
public:
    virtual ~KSInstallerDaemon() = default;

    static std::shared_ptr<KSInstallerDaemon> shared();
    static void setShared(std::shared_ptr<KSInstallerDaemon> daemon);

    virtual bool isConnected() const = 0;
    // The daemon's version while connected.
    virtual std::optional<std::string> version() const = 0;
    // The UIDs of the daemon's virtual devices that belong to the virtual-device product.
    virtual std::vector<std::string> wirefoldDeviceUIDs() const = 0;
    // The processes doing IO on the virtual device with that UID, from the
    // driver's device property (no request goes to the daemon); empty when
    // the device or the property is missing.
    virtual std::vector<pid_t> runnersForVirtualDevice(const std::string& uid) const = 0;
};

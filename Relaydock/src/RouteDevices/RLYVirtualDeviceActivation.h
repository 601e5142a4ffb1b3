// RLYVirtualDeviceActivation: bringing a network receiver's virtual device up (made or updated, hidden or shown, seeded, watched) and down.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Concurrency/Async.h"
#include "platform/CoreAudio/CoreAudioTypes.h"

class HDXDevice;
class HDXVirtualDeviceConfig;
class RLYManager;
class RLYUserDefaults;
class RLYVirtualDeviceHost;

// What an activation reaches: the daemon and device manager, the system's
// hidden state of a device, the virtual-device mutations and the device's
// activity monitor. system() is the process's own.
struct RLYActivationEnvironment {
    std::shared_ptr<RLYVirtualDeviceHost> host;
    std::function<bool(AudioObjectID deviceID)> isDeviceHidden;
    std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXVirtualDeviceConfig>)> createDevice;
    std::function<platform::concurrency::Async<void>(std::string uid)> deleteDevice;
    std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXDevice>)> startMonitor;
    std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXDevice>)> stopMonitor;
    const RLYManager* manager = nullptr;   // None: the process's.
    RLYUserDefaults* settings = nullptr;   // None: the process's.

    static const RLYActivationEnvironment& system();
};

// Sends `config` to the daemon as an update of the virtual device of its UID; false when refused.
bool applyVirtualDeviceConfig(const HDXVirtualDeviceConfig& config, const RLYActivationEnvironment& environment);

// Nothing for an input device. A connected device already in the hidden
// state asked for (hidden unless `visible`, and always for a receiver that
// plays the system output only) only has its monitor started. Otherwise the
// daemon's configuration (or a new one) is sent with that hidden state, as
// an update of a connected device or else as a creation ("UID already
// exists" counts as made); a shown device is waited for until the system no
// longer reports it hidden (5 s), and then until it is connected, no longer
// than a creation may take (10 s): both end with
// OperationTimeout("activateVAD(visible:)"). A device made here takes its
// last volume; every one is set to 44.1 kHz; its monitor is started.
// Cancellation ends the waits with CancellationError.
platform::concurrency::Async<void> activateVAD(std::shared_ptr<HDXDevice> device, bool visible,
    const RLYActivationEnvironment& environment = RLYActivationEnvironment::system());
// Stops the monitor and deletes the virtual device.
platform::concurrency::Async<void> deactiveVAD(std::shared_ptr<HDXDevice> device,
    const RLYActivationEnvironment& environment = RLYActivationEnvironment::system());

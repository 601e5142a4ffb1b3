// HDXDeviceManagerNotifier: one change callable registered with the device manager, optionally watching device keys.
#pragma once

#include "HDXDevice.h"
#include "HDXSynchronization.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/AnyValue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Told after an update pass with the devices that connected, that
// disconnected, and that changed (always including the first two).
using HDXDeviceNotifierBlock
    = std::function<void(const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated)>;
// Registrations are named by the identity of the callable object: keep the
// pointer you registered to remove it.
using HDXDeviceNotifierBlockRef = std::shared_ptr<const HDXDeviceNotifierBlock>;

// A notifier that watches key paths is called only for passes that connect
// or disconnect a device or change a watched value ("isDefault" also counts
// a device whose default role changed during the pass), and its third set
// holds exactly those devices. Any thread: the watched state is guarded by
// the notifier's own lock, never held while the callable runs.
class HDXDeviceManagerNotifier : public std::enable_shared_from_this<HDXDeviceManagerNotifier> {
public:
    // The state of each device in `devices` is recorded as the starting point.
    HDXDeviceManagerNotifier(std::shared_ptr<platform::dispatch::Queue> queue, std::vector<std::string> watching,
        const HDXDeviceSet& devices, HDXDeviceNotifierBlockRef block);
    // Starts from the shared manager's connected devices.
    static std::shared_ptr<HDXDeviceManagerNotifier> initWithQueue(
        std::shared_ptr<platform::dispatch::Queue> queue, std::vector<std::string> watching, HDXDeviceNotifierBlockRef block);

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return m_queue; }
    const HDXDeviceNotifierBlockRef& block() const { return m_block; }
    // Empty when nothing is watched.
    const std::vector<std::string>& watchingValues() const { return m_watchingValues; }

    // On the notifier's queue when it has one, else at once on this thread.
    void notify(HDXDeviceSet connected, HDXDeviceSet disconnected, HDXDeviceSet updated, HDXDeviceSet defaultRoleChanged);
    void _notifyConnected(const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated,
        const HDXDeviceSet& defaultRoleChanged);

    using State = std::map<std::string, platform::observation::AnyValue>;
    // "isDefault" as the manager's answer, every other key path as the
    // device's value for it (absent when there is none).
    static State _deviceUpdateStateForDevice(const std::shared_ptr<HDXDevice>& device, const std::vector<std::string>& values);

private:
    const std::vector<std::string> m_watchingValues;
    HDXLock m_watchingStateLock {"HDXDeviceManagerNotifier"};
    std::map<std::shared_ptr<HDXDevice>, State> m_watchingState;   // Guarded by m_watchingStateLock.
    bool m_isWatchingDefaultRoles = false;
    const std::shared_ptr<platform::dispatch::Queue> m_queue;
    const HDXDeviceNotifierBlockRef m_block;
};

// HDXDeviceManagerNotifier: delivery, filtered by the watched state.
#include "HDXDeviceManagerNotifier.h"

#include <algorithm>

#include "HDXDeviceManager.h"
#include "HDXDispatch.h"

using platform::observation::AnyValue;

// Turns the manager's change sets into calls of one callable, leaving out passes that touch
// nothing watched. The constructor records each device's watched values as a baseline. For each
// pass, notify runs _notifyConnected on the queue or in place; that compares fresh values with the
// baseline, updates it and then calls the callable. With an empty watch list no state is kept and
// passes go through unfiltered.
HDXDeviceManagerNotifier::HDXDeviceManagerNotifier(std::shared_ptr<platform::dispatch::Queue> queue, std::vector<std::string> watching,
    const HDXDeviceSet& devices, HDXDeviceNotifierBlockRef block)
    : m_watchingValues(std::move(watching))
    , m_queue(std::move(queue))
    , m_block(std::move(block))
{
    if (m_watchingValues.empty())
        return;
    m_isWatchingDefaultRoles = std::find(m_watchingValues.begin(), m_watchingValues.end(), "isDefault") != m_watchingValues.end();
    std::lock_guard<HDXLock> locker(m_watchingStateLock);
    for (const auto& device : devices)
        m_watchingState[device] = _deviceUpdateStateForDevice(device, m_watchingValues);
}

std::shared_ptr<HDXDeviceManagerNotifier> HDXDeviceManagerNotifier::initWithQueue(
    std::shared_ptr<platform::dispatch::Queue> queue, std::vector<std::string> watching, HDXDeviceNotifierBlockRef block)
{
    HDXDeviceSet devices = HDXDeviceManager::sharedDeviceManager()->connectedDevices();
    return std::make_shared<HDXDeviceManagerNotifier>(std::move(queue), std::move(watching), devices, std::move(block));
}

// Needs a notifier owned by a shared_ptr, since shared_from_this throws otherwise. The sets are
// taken by value and moved into the task because a queued run can outlive the caller's frame.
void HDXDeviceManagerNotifier::notify(HDXDeviceSet connected, HDXDeviceSet disconnected, HDXDeviceSet updated, HDXDeviceSet defaultRoleChanged)
{
    // The task holds the notifier, so a removal meanwhile still delivers this pass.
    auto deliver = [self = shared_from_this(), connected = std::move(connected), disconnected = std::move(disconnected), updated = std::move(updated),
                       defaultRoleChanged = std::move(defaultRoleChanged)] {
        HDXCallBlock([&] { self->_notifyConnected(connected, disconnected, updated, defaultRoleChanged); });
    };
    if (m_queue)
        m_queue->async(std::move(deliver));
    else
        deliver();
}

void HDXDeviceManagerNotifier::_notifyConnected(const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated,
    const HDXDeviceSet& defaultRoleChanged)
{
    if (!m_block)
        return;
    if (m_watchingValues.empty()) {
        (*m_block)(connected, disconnected, updated);
        return;
    }
    // With A connected and A and B updated, B's values being unchanged, the third set is {A}. With
    // B alone updated and unchanged, the set stays empty and the callable is not called.
    bool call = !connected.empty() || !disconnected.empty();
    HDXDeviceSet result = connected;
    result.insert(disconnected.begin(), disconnected.end());
    {
        std::lock_guard<HDXLock> locker(m_watchingStateLock);
        for (const auto& device : connected)
            m_watchingState[device] = _deviceUpdateStateForDevice(device, m_watchingValues);
        for (const auto& device : disconnected)
            m_watchingState.erase(device);
        for (const auto& device : updated) {
            // A connected device was recorded just above, and a disconnected one must not be put
            // back into the map by the assignment below.
            if (connected.contains(device) || disconnected.contains(device))
                continue;
            State state = _deviceUpdateStateForDevice(device, m_watchingValues);
            auto earlier = m_watchingState.find(device);
            // A device with no recorded state counts as changed.
            bool differs = earlier == m_watchingState.end() || earlier->second != state;
            // A role that moved away and back within one pass leaves equal states, so the
            // comparison alone would miss it.
            if (differs || (m_isWatchingDefaultRoles && defaultRoleChanged.contains(device))) {
                result.insert(device);
                call = true;
            }
            m_watchingState[device] = std::move(state);
        }
    }
    if (call)
        (*m_block)(connected, disconnected, result);
}

HDXDeviceManagerNotifier::State HDXDeviceManagerNotifier::_deviceUpdateStateForDevice(
    const std::shared_ptr<HDXDevice>& device, const std::vector<std::string>& values)
{
    State state;
    for (const std::string& keyPath : values) {
        // This key is answered by the manager, for the device's own direction, and not looked up
        // on the device.
        if (keyPath == "isDefault")
            state[keyPath] = AnyValue(HDXDeviceManager::isDeviceCurrentDefault(device.get(), device->isInput()));
        else
            state[keyPath] = device->valueForKeyPath(keyPath);
    }
    return state;
}

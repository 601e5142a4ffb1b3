/*
 * Holds one optional chosen device and falls back to the default device wherever a current one is
 * asked for. Encoding writes the UID of that current device; decoding turns a UID back into a
 * choice, or into no choice when it is the default's. UIDs are resolved through a process-wide
 * lookup behind its own lock, with the device manager as the fallback. The three shared system
 * selections are made on first use and have no default device, so they have no current device
 * until one is chosen.
 */
#include "DeviceSelectionController.h"

#include <mutex>

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "StorableClassRegistry.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Foundation/UUID.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Allocated once and never freed, as is the lookup below, so both stay usable while static objects
// are destroyed at exit.
std::mutex& lookupLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

DeviceSelectionController::DeviceLookup& lookup()
{
    static auto* current = new DeviceSelectionController::DeviceLookup;
    return *current;
}

std::shared_ptr<HDXDevice> findDevice(const std::string& uid, bool input)
{
    DeviceSelectionController::DeviceLookup find;
    {
        // The function is copied under the lock and called after its release, so a lookup that
        // itself calls setDeviceLookup() can't deadlock.
        std::lock_guard guard(lookupLock());
        find = lookup();
    }
    if (find)
        return find(uid, input);
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, input);
}

} // namespace

void DeviceSelectionController::registerStorableClass()
{
    // Each constructor call comes through here, and the flag lets only the first one register.
    static std::once_flag once;
    std::call_once(once, [] {
        // Selections belong to their sources and are only ever decoded in place.
        StorableClassRegistry::shared().add({kStorableClassName, "", nullptr, [] { return kModelVersion; }});
    });
}

// An empty function brings the device manager's lookup back.
void DeviceSelectionController::setDeviceLookup(DeviceLookup find)
{
    std::lock_guard guard(lookupLock());
    lookup() = std::move(find);
}

DeviceSelectionController::DeviceSelectionController(std::shared_ptr<DeviceList> list, bool keepsDeviceHistory,
    DefaultDevice defaultDevice)
    : m_uuid(platform::foundation::UUID::random().uuidString())
    , m_deviceList(std::move(list))
    , m_keepsDeviceHistory(keepsDeviceHistory)
    , m_defaultDevice(std::move(defaultDevice))
{
    registerStorableClass();
}

std::shared_ptr<HDXDevice> DeviceSelectionController::currentDevice() const
{
    if (std::shared_ptr<HDXDevice> device = selectedDevice.get())
        return device;
    return defaultDevice();
}

std::vector<std::shared_ptr<HDXDevice>> DeviceSelectionController::selectedDevices() const
{
    if (std::shared_ptr<HDXDevice> device = selectedDevice.get())
        return {device};
    return {};
}

// False when there is no default device or it has no UID, so a record is then handled as naming an
// ordinary device.
bool DeviceSelectionController::isDefaultDeviceUID(const std::string& uid) const
{
    const std::shared_ptr<HDXDevice> fallback = defaultDevice();
    const std::optional<std::string> fallbackUID = fallback ? fallback->deviceUID() : std::nullopt;
    return fallbackUID && *fallbackUID == uid;
}

std::vector<std::shared_ptr<HDXDevice>> DeviceSelectionController::devicesSelectedBy(const Dictionary& record) const
{
    const Value* uid = record.find("selectedDevice");
    if (!uid || !uid->isString() || isDefaultDeviceUID(*uid->string()))
        return {};
    // The UID is looked up on one side only; a controller without a device list counts as output.
    bool input = m_deviceList && m_deviceList->inputList();
    if (std::shared_ptr<HDXDevice> device = findDevice(*uid->string(), input))
        return {device};
    return {};
}

// Without a current device, or with one that has no UID, the key is not written at all.
void DeviceSelectionController::encode(Dictionary& record, const StorageContexts&) const
{
    if (std::shared_ptr<HDXDevice> device = currentDevice()) {
        if (std::optional<std::string> uid = device->deviceUID())
            record.set("selectedDevice", Value(*uid));
    }
}

platform::Result<void> DeviceSelectionController::decode(const Dictionary& record, const LoadContexts&)
{
    ++decodes;
    // The default has to be recognised before devicesSelectedBy() is asked, because that returns
    // an empty list both for the default and for an unknown UID. Without this branch, a record of
    // the default would leave the earlier choice in place.
    if (const Value* uid = record.find("selectedDevice"); uid && uid->isString() && isDefaultDeviceUID(*uid->string())) {
        if (selectedDevice.get() && selectedDevice.get() != defaultDevice())
            selectedDevice.set(nullptr);
        return {};
    }
    std::vector<std::shared_ptr<HDXDevice>> chosen = devicesSelectedBy(record);
    // Setting only a different device avoids publishing a change when the record names the one
    // already chosen.
    if (!chosen.empty() && chosen.front() != selectedDevice.get())
        selectedDevice.set(chosen.front());
    return {};
}

platform::concurrency::Async<void> DeviceSelectionController::settle(LoadContexts)
{
    // Both settings are read before the wait and nothing of the object is touched after it, so a
    // change to them during the delay doesn't affect a switch already under way.
    platform::dispatch::Duration delay = settleDelay;
    std::optional<platform::Error> failure = settleError;
    co_await platform::concurrency::sleep(delay);
    if (failure)
        throw DeviceSelectionFailure(*failure);
}

// The null last argument makes an empty function, so isDefaultDeviceUID() is false for every UID
// here and a decode never clears the choice.
const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemOutput()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(DeviceList::systemOutput(), true, nullptr);
    return selection;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::systemInput()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(DeviceList::systemInput(), true, nullptr);
    return selection;
}

const std::shared_ptr<DeviceSelectionController>& DeviceSelectionController::soundEffects()
{
    static const auto selection = std::make_shared<DeviceSelectionController>(DeviceList::systemEffects(), true, nullptr);
    return selection;
}

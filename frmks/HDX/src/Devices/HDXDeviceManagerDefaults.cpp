// HDXDeviceManager: the default-identifier cache, the held default devices, their logging and publication.
#include "HDXDeviceManager.h"

#include "HDXDeviceManagerShared.h"
#include "ZLDebug.h"

namespace {

using ManagerLock = std::lock_guard<std::recursive_mutex>;

// property is the observable key announced through m_kvo, and logName opens the log line for the
// same role.
struct DefaultRow {
    const char* property;
    const char* logName;
};

// Rows stand in index order, the order shared by defaultIDs, m_defaultDevices and the switch in
// _liveDefaultDeviceIDAtIndex(); moving a row alone would announce one role's change under
// another's key.
constexpr DefaultRow kRows[3] = {
    {"defaultInputDevice", "Default input"},
    {"defaultOutputDevice", "Default output"},
    {"soundEffectsDevice", "Sound effects"},
};

// The record key of a row: the input side for the default input, else output.
bool rowIsInput(size_t index)
{
    return index == 0;
}

} // namespace

AudioObjectID HDXDeviceManager::cachedDefaultDeviceIDAtIndex(size_t index)
{
    if (index > 2)
        return 0;
    auto& shared = HDXDeviceManagerShared::get();
    {
        // The lock ends with this block, so the HAL is asked without it. An unfilled cache is not
        // filled here: until _refreshCachedDefaultDeviceIDs() has run, each call asks the HAL
        // again.
        std::lock_guard<HDXLock> cache(shared.defaultIDLock);
        if (shared.defaultIDsFilled)
            return shared.defaultIDs[index];
    }
    return _liveDefaultDeviceIDAtIndex(index);
}

AudioObjectID HDXDeviceManager::_liveDefaultDeviceIDAtIndex(size_t index)
{
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    switch (index) {
    case 0:
        return queries._deviceDefaultInputDeviceID();
    case 1:
        return queries._deviceDefaultOutputDeviceID();
    case 2:
        return queries._deviceDefaultSoundEffectsDeviceID();
    default:
        return 0;
    }
}

void HDXDeviceManager::_refreshCachedDefaultDeviceIDs()
{
    // All three identifiers are read before the lock is taken and then stored together, so readers
    // never wait on the HAL or see a half-replaced set.
    std::array<AudioObjectID, 3> identifiers {};
    for (size_t index = 0; index < 3; ++index)
        identifiers[index] = _liveDefaultDeviceIDAtIndex(index);
    auto& shared = HDXDeviceManagerShared::get();
    std::lock_guard<HDXLock> cache(shared.defaultIDLock);
    shared.defaultIDs = identifiers;
    // Set even when an identifier came back as 0; from here on that 0 is answered from the cache.
    shared.defaultIDsFilled = true;
}

bool HDXDeviceManager::isDeviceCurrentDefault(const HDXDevice* device, bool input)
{
    auto manager = existingDeviceManager();
    // A null device must stop here, as it would otherwise compare equal to an empty default slot.
    if (!device || !manager)
        return false;
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    // Compares object identity, so the input-side object of the default output's hardware gives
    // false. The sound effects slot is not consulted.
    return manager->m_defaultDevices[input ? 0 : 1].get() == device;
}

std::shared_ptr<HDXDevice> HDXDeviceManager::defaultInputDevice() const
{
    // The key and the index must name the same row of kRows, here and in the two getters below.
    return m_snapshots.valueOr<std::shared_ptr<HDXDevice>>(m_kvo.get(), "defaultInputDevice",
        [this] { return _defaultDeviceAtIndex(0); });
}

std::shared_ptr<HDXDevice> HDXDeviceManager::defaultOutputDevice() const
{
    return m_snapshots.valueOr<std::shared_ptr<HDXDevice>>(m_kvo.get(), "defaultOutputDevice",
        [this] { return _defaultDeviceAtIndex(1); });
}

std::shared_ptr<HDXDevice> HDXDeviceManager::soundEffectsDevice() const
{
    return m_snapshots.valueOr<std::shared_ptr<HDXDevice>>(m_kvo.get(), "soundEffectsDevice",
        [this] { return _defaultDeviceAtIndex(2); });
}

std::shared_ptr<HDXDevice> HDXDeviceManager::_defaultDeviceAtIndex(size_t index) const
{
    if (index > 2)
        return nullptr;
    // On the manager queue the held objects agree with the records being
    // updated; elsewhere the cached identifier is the freshest answer.
    if (isOnDeviceManagerQueue()) {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        return m_defaultDevices[index];
    }
    // Read before the manager lock is taken, since an unfilled cache means a HAL query. An
    // identifier without a connected record, or a record lacking that side, gives null.
    AudioObjectID deviceID = cachedDefaultDeviceIDAtIndex(index);
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    auto found = m_connectedDevicesByID.find(deviceID);
    return found == m_connectedDevicesByID.end() ? nullptr : found->second->live(rowIsInput(index));
}

void HDXDeviceManager::_defaultDevicesChanged()
{
    // Filled under the manager lock and run after it is released, so that no observer is called
    // with the lock held.
    Deferred deferred;
    bool changed;
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        changed = _updateDefaultDevices(deferred);
    }
    for (const auto& publish : deferred)
        publish();
    // The pass hands the role changes to the notifiers.
    if (changed)
        _updateDeviceList(false);
}

bool HDXDeviceManager::_updateDefaultDevices(Deferred& deferred)
{
    bool changed = false;
    for (size_t index = 0; index < 3; ++index) {
        AudioObjectID deviceID = cachedDefaultDeviceIDAtIndex(index);
        if (deviceID == 0)
            continue;   // No default reported: the held one stays.
        std::shared_ptr<HDXDevice> next;
        // Unlike 0, a nonzero identifier without a connected record leaves next null, and the held
        // default is then cleared.
        if (auto found = m_connectedDevicesByID.find(deviceID); found != m_connectedDevicesByID.end())
            next = found->second->live(rowIsInput(index));
        std::shared_ptr<HDXDevice>& held = m_defaultDevices[index];
        if (next == held)
            continue;
        ZLLogf(held ? ZLLogLevelNotice : ZLLogLevelInfo, "%@ device %s%@\n", kRows[index].logName, held ? "changed to " : "", next);
        // Both the device losing the role and the one gaining it are reported. Going from A to B
        // queues three publications: isDefault on A, isDefault on B, then the manager's property.
        // Going from nothing to B queues two.
        for (const auto& device : {held, next}) {
            if (!device)
                continue;
            m_updatedDevices.insert(device);
            m_defaultRoleChangedDevices.insert(device);
            // The capture holds a strong reference, keeping the old default alive until its
            // publication has run.
            deferred.push_back([device] { device->kvo()->updateValueForKey("isDefault"); });
        }
        // held refers to the array slot, so this stores the new default before any queued
        // publication runs.
        held = next;
        deferred.push_back([this, property = std::string(kRows[index].property)] { m_kvo->updateValueForKey(property); });
        changed = true;
    }
    return changed;
}

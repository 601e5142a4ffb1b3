// HDXDeviceManager: start, the update pass, records, stream-list listeners, notifiers, idle sleep and display names.
#include "HDXDeviceManager.h"

#include <algorithm>
#include <cstring>

#include "HDXAudioPolicies.h"
#include "HDXDeviceDirectory.h"
#include "HDXDeviceManagerShared.h"
#include "HDXDispatch.h"
#include "HDXPropertyAddress.h"
#include "HDXPropertyListener.h"
#include "platform/Foundation/Format.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

using ManagerLock = std::lock_guard<std::recursive_mutex>;

// The void pointer must have been made from an HDXDeviceManager, as the weak targets set up in
// start() and _updateDevicePropertyListeners are; the cast does no check.
HDXDeviceManager* managerOf(const std::shared_ptr<void>& target)
{
    return static_cast<HDXDeviceManager*>(target.get());
}

constexpr const char* kGDAudioDeviceUID = "GDAudioDevice_UID";

} // namespace

HDXDeviceManagerShared& HDXDeviceManagerShared::get()
{
    // Never destroyed: queues and listeners may still call in during exit.
    static auto* shared = new HDXDeviceManagerShared();
    return *shared;
}

// The singleton and the queue.

std::shared_ptr<HDXDeviceManager> HDXDeviceManager::sharedDeviceManager()
{
    auto& shared = HDXDeviceManagerShared::get();
    // The flag is set only after start() has returned, so this path skips the manager lock once
    // the manager is fully started.
    if (shared.ready.load())
        return existingDeviceManager();
    // Another thread's start holds the lock until it is done; the starting
    // thread itself gets the manager it is starting.
    ManagerLock lock(shared.lock);
    if (auto existing = existingDeviceManager())
        return existing;
    auto manager = std::make_shared<HDXDeviceManager>(PassKey());
    {
        std::lock_guard pointer(shared.singletonLock);
        // The pointer is published before start() and under its own small lock, so code that
        // start() reaches can already find the manager, and existingDeviceManager() need not wait
        // for the manager lock that start() holds.
        shared.singleton = manager;
    }
    manager->start();
    shared.ready.store(true);
    return manager;
}

// May return null, or a manager that is still inside start(); it never creates one.
std::shared_ptr<HDXDeviceManager> HDXDeviceManager::existingDeviceManager()
{
    auto& shared = HDXDeviceManagerShared::get();
    std::lock_guard pointer(shared.singletonLock);
    return shared.singleton;
}

void HDXDeviceManager::resetSharedDeviceManager()
{
    auto& shared = HDXDeviceManagerShared::get();
    std::shared_ptr<HDXDeviceManager> manager = existingDeviceManager();
    if (!manager)
        return;
    // Stopping happens on the manager queue, behind blocks already queued there, and before the
    // pointer is dropped. This function does not hold the manager lock while it waits, since those
    // blocks take it themselves.
    dispatch_sync([&] { manager->stop(); });
    {
        ManagerLock lock(shared.lock);
        // With the flag down, sharedDeviceManager() has to take the manager lock, so it waits
        // until the pointer is gone and then makes a new manager.
        shared.ready.store(false);
        std::lock_guard pointer(shared.singletonLock);
        shared.singleton.reset();
    }
    HDXDeviceDirectory::install(nullptr);
    // Clearing on the queue that refreshes these IDs puts it behind refreshes already waiting
    // there, which could otherwise fill the cache again with the old values.
    shared.defaultIDQueue->sync([&] {
        std::lock_guard<HDXLock> cache(shared.defaultIDLock);
        shared.defaultIDs = {};
        shared.defaultIDsFilled = false;
    });
    // Whatever the old manager's queue still holds finds no manager or the new one.
    shared.queue->sync([] { });
}

void HDXDeviceManager::dispatch_async(std::function<void()> block)
{
    queue()->async([block = std::move(block)] { HDXCallBlock(block); });
}

void HDXDeviceManager::dispatch_sync(const std::function<void()>& block)
{
    // Code already on the queue runs the block in place; waiting for its own queue would never
    // end.
    if (isOnDeviceManagerQueue()) {
        HDXCallBlock(block);
        return;
    }
    queue()->sync([&] { HDXCallBlock(block); });
}

bool HDXDeviceManager::isOnDeviceManagerQueue()
{
    return queue()->isCurrent();
}

const std::shared_ptr<platform::dispatch::Queue>& HDXDeviceManager::queue()
{
    return HDXDeviceManagerShared::get().queue;
}

bool HDXDeviceManager::isInternalDevice(const std::string* uid)
{
    return HDXDeviceDirectory::isInternalDeviceUID(uid);
}

// Start and stop.

HDXDeviceManager::HDXDeviceManager(PassKey)
{
    registerObservableKeys();
}

HDXDeviceManager::~HDXDeviceManager() = default;

// The order matters: masks, listeners and the directory are set up first, then the first pass
// runs, and only then do the listeners start. Listeners are created early but stay silent until
// start() is called on them.
void HDXDeviceManager::start()
{
    auto& shared = HDXDeviceManagerShared::get();
    ManagerLock lock(shared.lock);
    m_kvo = HDXKVOHelper::create(shared_from_this());
    m_snapshots.set("connectedDevices", HDXDeviceSet());
    // Inserted before the first pass, so the mixdown device's references carry the masked
    // attribute from its first connection on.
    if (HDXAudioPolicies::policies()->isStereoMixdownDeviceEnabled())
        m_maskedDeviceUIDs.insert(std::string(HDXStereoMixdownDeviceUID));

    std::weak_ptr<void> target = weak_from_this();
    const AudioObjectPropertyAddress devices {kFourCC("dev#"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    m_devicesChangedListener = HDXPropertyListener::create(kAudioObjectSystemObject, &devices, queue(), target,
        HDXPropertyListener::Block([](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress*) {
            managerOf(target)->_updateDeviceList(false);
        }));
    const AudioObjectPropertyAddress restarted {kFourCC("srst"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    m_coreAudioRestartedListener = HDXPropertyListener::create(kAudioObjectSystemObject, &restarted, queue(), target,
        HDXPropertyListener::Block([](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress*) {
            // The list is read again: a pass made while the service was gone kept the devices it knew, some of
            // which may be gone now, and a service that comes back with its devices already listed changes no
            // list that the listener would hear of.
            managerOf(target)->_updateDeviceList(false);
            managerOf(target)->_updateHardwareSleepingAllowed();
            HDXDeviceManagerShared::get().defaultIDQueue->async([] { _refreshCachedDefaultDeviceIDs(); });
        }));

    // The default IDs are read here, and waited for, because the first pass below is asked to
    // update the default devices too.
    shared.defaultIDQueue->sync([] { _refreshCachedDefaultDeviceIDs(); });

    const AudioObjectPropertySelector defaults[] = {kFourCC("dIn "), kFourCC("dOut"), kFourCC("sOut")};
    for (size_t index = 0; index < 3; ++index) {
        const AudioObjectPropertyAddress address {defaults[index], kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
        // These three report on the default ID queue instead of the manager queue. The cached IDs
        // are refreshed there first, and only then is the manager queue told, so
        // _defaultDevicesChanged() runs after the refresh.
        m_defaultDevicesChangedListeners[index] = HDXPropertyListener::create(kAudioObjectSystemObject, &address, shared.defaultIDQueue,
            target, HDXPropertyListener::Block([](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress*) {
                _refreshCachedDefaultDeviceIDs();
                std::weak_ptr<HDXDeviceManager> weak = managerOf(target)->weak_from_this();
                // A weak pointer lets the queued block do nothing if the manager has gone by the
                // time it runs.
                dispatch_async([weak] {
                    if (auto manager = weak.lock())
                        manager->_defaultDevicesChanged();
                });
            }));
    }

    // Other layers ask the manager through the directory, from the first pass on.
    auto directory = std::make_shared<HDXDeviceDirectory>();
    std::weak_ptr<HDXDeviceManager> weak = weak_from_this();
    directory->isInternalDevice = [](const std::string* uid) { return isInternalDevice(uid); };
    // The directory is installed globally, so its functions hold the manager weakly; once it is
    // gone they answer null instead of keeping it alive.
    directory->deviceWithReference = [weak](const HDXDeviceReference& reference) -> std::shared_ptr<HDXDevice> {
        auto manager = weak.lock();
        return manager ? manager->deviceWithReference(reference) : nullptr;
    };
    directory->isInput = [](const HDXDevice& device) { return device.isInput(); };
    directory->defaultDevice = [weak](HDXDefaultDeviceRole role) -> std::shared_ptr<HDXDevice> {
        auto manager = weak.lock();
        if (!manager)
            return nullptr;
        switch (role) {
        case HDXDefaultDeviceRole::Input:
            return manager->defaultInputDevice();
        case HDXDefaultDeviceRole::Output:
            return manager->defaultOutputDevice();
        case HDXDefaultDeviceRole::SoundEffects:
            return manager->soundEffectsDevice();
        }
        return nullptr;
    };
    directory->referenceOfDevice = [](const HDXDevice& device) -> std::optional<HDXDeviceReference> { return device.reference(); };
    HDXDeviceDirectory::install(directory);

    // Kept for the comparison after the listeners start. If this read gives devices 40 and 41 and
    // the later one 40, 41 and 52, a further pass is requested. A failed read here followed by a
    // good one also differs and does the same.
    std::optional<std::vector<AudioObjectID>> first = _deviceIDList();
    // The lock stays held: sync() runs the pass on this thread, and the lock is recursive.
    dispatch_sync([this] { _updateDeviceList(true); });
    m_devicesChangedListener->start();
    m_coreAudioRestartedListener->start();
    for (const auto& listener : m_defaultDevicesChangedListeners)
        listener->start();
    // A change between the first pass and the listeners' start is not lost.
    if (_deviceIDList() != first)
        needsDevicesUpdate();
    // The default IDs were read before their listeners started, so they are read once more to
    // catch a change that fell in between.
    shared.defaultIDQueue->async([weak] {
        _refreshCachedDefaultDeviceIDs();
        dispatch_async([weak] {
            if (auto manager = weak.lock())
                manager->_defaultDevicesChanged();
        });
    });
}

void HDXDeviceManager::stop()
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    // Listeners are stopped before the devices are disconnected, so no new HAL report is asked for
    // during the shutdown. The null check covers a manager whose start() did not create them.
    for (auto* listener : {&m_devicesChangedListener, &m_coreAudioRestartedListener, &m_defaultDevicesChangedListeners[0],
             &m_defaultDevicesChangedListeners[1], &m_defaultDevicesChangedListeners[2]}) {
        if (*listener)
            (*listener)->stop();
        listener->reset();
    }
    // Handles both sides of a record, and on each side the live and the inactive device, for
    // connected and archived records alike.
    auto shutDown = [](HDXDeviceRecord& record) {
        if (record.streams)
            record.streams->stop();
        record.streams.reset();
        for (bool side : {true, false}) {
            for (auto* device : {&record.live(side), &record.inactive(side)}) {
                if (*device)
                    (*device)->disconnect();
            }
        }
    };
    for (auto& [deviceID, record] : m_connectedDevicesByID)
        shutDown(*record);
    for (auto& record : m_archivedDevices)
        shutDown(*record);
    m_notifiers.clear();
}

// The identifier list and its references.

std::optional<std::vector<AudioObjectID>> HDXDeviceManager::_deviceIDList() const
{
    // Read whole rather than as an array, whose failed read would be an empty list.
    const std::optional<std::vector<uint8_t>> listed = HDXPropertyAddress::hardwareDevices().dataForObjectID(kAudioObjectSystemObject);
    // No value means the read failed, and _updateDeviceList then leaves everything alone; an empty
    // list would make it disconnect every device.
    if (!listed)
        return std::nullopt;
    std::vector<AudioObjectID> identifiers;
    // Several sources feed the list, so an identifier is added only once and keeps its first
    // position.
    auto add = [&](AudioObjectID deviceID) {
        if (std::find(identifiers.begin(), identifiers.end(), deviceID) == identifiers.end())
            identifiers.push_back(deviceID);
    };
    // Only whole identifiers are taken: with 4-byte IDs, 10 bytes give those at offsets 0 and 4,
    // and the last 2 bytes are ignored. The copy avoids reading through a pointer that may not be
    // aligned.
    for (size_t offset = 0; offset + sizeof(AudioObjectID) <= listed->size(); offset += sizeof(AudioObjectID)) {
        AudioObjectID deviceID = 0;
        std::memcpy(&deviceID, listed->data() + offset, sizeof deviceID);
        add(deviceID);
    }
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    const std::string special = kGDAudioDeviceUID;
    // This device is judged by its hidden state, not by the HAL list: hidden, it is removed even
    // if listed; visible, it is added even if not. A lookup that gives 0 changes nothing.
    if (AudioObjectID deviceID = queries._deviceIDForDeviceUID(&special)) {
        if (queries._deviceHidden(deviceID))
            std::erase(identifiers, deviceID);
        else
            add(deviceID);
    }
    if (HDXAudioPolicies::policies()->isStereoMixdownDeviceEnabled())
        add(HDXStereoMixdownDeviceID);
    std::set<std::string> hidden;
    {
        // The set is copied so that this function takes the lock only for the copy and not for the
        // lookups that follow.
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        hidden = m_hiddenDeviceUIDs;
    }
    // Allowed UIDs come last, so one of them can bring back a device that the step above removed.
    // A UID without a device is skipped but stays in the set, and a later pass adds the device
    // once it appears.
    for (const std::string& uid : hidden) {
        if (AudioObjectID deviceID = queries._deviceIDForDeviceUID(&uid))
            add(deviceID);
    }
    return identifiers;
}

// Makes three references per device: whole, input side and output side. The pass builds them
// before taking the lock and uses the same ones throughout. A side without a reference is treated
// by _updateDeviceInfo as missing from the device.
HDXDeviceManager::References HDXDeviceManager::_referencesForDeviceIDs(const std::vector<AudioObjectID>& deviceIDs) const
{
    References references;
    for (AudioObjectID deviceID : deviceIDs) {
        SideReferences& sides = references[deviceID];
        sides.whole = HDXDeviceReference::initWithDeviceID(deviceID, std::nullopt);
        sides.input = HDXDeviceReference::initWithDeviceID(deviceID, true);
        sides.output = HDXDeviceReference::initWithDeviceID(deviceID, false);
    }
    return references;
}

std::optional<HDXDeviceReference> HDXDeviceManager::_referenceForDeviceID(
    AudioObjectID deviceID, std::optional<bool> input, const References& references)
{
    auto found = references.find(deviceID);
    // An identifier outside the table gets its reference made on the spot, so the caller's answer
    // does not depend on the table being complete.
    if (found == references.end())
        return HDXDeviceReference::initWithDeviceID(deviceID, input);
    if (!input)
        return found->second.whole;
    return *input ? found->second.input : found->second.output;
}

// The update pass.

void HDXDeviceManager::_updateDeviceList(bool updateDefaults)
{
    if (!_isOperationallyViable())
        return;
    // A list that could not be read keeps every device as it is: the next pass that reads one decides.
    std::optional<std::vector<AudioObjectID>> listed = _deviceIDList();
    if (!listed)
        return;
    const std::vector<AudioObjectID>& deviceIDs = *listed;
    References references = _referencesForDeviceIDs(deviceIDs);
    HDXDeviceSet connected;
    HDXDeviceSet disconnected;
    HDXDeviceSet changed;
    HDXDeviceSet roleChanged;
    std::vector<std::shared_ptr<HDXDeviceManagerNotifier>> notifiers;
    Deferred deferred;
    // Set when a device's channel counts are no longer confirmed. Say device 52 fails the check:
    // this pass archives and disconnects it, and the pass requested at the end finds 52 unknown,
    // treats it as new and can revive the archived record.
    bool recount = false;
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        m_needsDevicesUpdate = false;
        std::vector<std::pair<AudioObjectID, RecordPtr>> newRecords;
        // The table is emptied into a local one, and records that are still valid are moved back.
        // What remains in the local table after the loop is gone or has to reconnect.
        std::map<AudioObjectID, RecordPtr> old = std::exchange(m_connectedDevicesByID, {});

        for (AudioObjectID deviceID : deviceIDs) {
            std::optional<HDXDeviceReference> whole = _referenceForDeviceID(deviceID, std::nullopt, references);
            if (!whole)
                continue;
            auto found = old.find(deviceID);
            if (found == old.end()) {
                // Not yet final: the archive is searched for a matching record first, and this one
                // is used only if none is found.
                newRecords.emplace_back(deviceID, std::make_shared<HDXDeviceRecord>(HDXDeviceRecord {deviceID, *whole}));
                continue;
            }
            RecordPtr record = found->second;
            bool confirmed = true;
            for (bool side : {true, false}) {
                if (record->live(side) && !record->live(side)->confirmGenericChannelCounts())
                    confirmed = false;
            }
            if (!confirmed) {
                // Left in the old table it disconnects now; it comes back as a new connection.
                recount = true;
                continue;
            }
            // Passing the disconnected set marks this as a known record, so a side that simply
            // stays live is not reported as connected again.
            _updateDeviceInfo(*record, deviceID, *whole, connected, &disconnected, references);
            m_connectedDevicesByID[deviceID] = record;
            old.erase(found);
        }

        for (auto& [deviceID, record] : old) {
            // Clearing the identifier tells _updateDevicePropertyListeners below to stop the
            // stream listener. The record goes to the archive with its device objects still in the
            // live slots, so a returning device gets the same objects back.
            record->deviceID.reset();
            m_archivedDevices.push_back(record);
            for (bool side : {true, false}) {
                if (const auto& device = record->live(side)) {
                    disconnected.insert(device);
                    device->disconnect();
                }
            }
            _updateDevicePropertyListeners(*record);
        }

        // Tries to replace each new record with an archived one. On a match the archived record
        // takes the new identifier and enters the table, and the new record is dropped.
        auto revive = [&](RecordPtr (HDXDeviceManager::*match)(const HDXDeviceReference&)) {
            for (auto entry = newRecords.begin(); entry != newRecords.end();) {
                RecordPtr archived = (this->*match)(entry->second->reference);
                if (!archived) {
                    ++entry;
                    continue;
                }
                _updateDeviceInfo(*archived, entry->first, entry->second->reference, connected, nullptr, references);
                m_connectedDevicesByID[entry->first] = archived;
                _updateDevicePropertyListeners(*archived);
                entry = newRecords.erase(entry);
            }
        };
        // Exact matches are settled for all new devices before generic ones. In a single mixed
        // round, a device that matches only generically could take the archived record that
        // belongs exactly to a later one.
        revive(&HDXDeviceManager::_equalArchivedDeviceInfo);
        revive(&HDXDeviceManager::_genericallyEqualArchivedDeviceInfo);
        for (auto& [deviceID, record] : newRecords) {
            _updateDeviceInfo(*record, deviceID, record->reference, connected, nullptr, references);
            m_connectedDevicesByID[deviceID] = record;
            _updateDevicePropertyListeners(*record);
        }

        // Names are worked out once the table and archive are final, since numbering depends on
        // which devices are connected. It must also come before the changed set is built, because
        // renamed devices enter m_updatedDevices.
        _updateDeviceDisplayNames();
        _updateDeviceDisplayNamesWithSource();
        if (updateDefaults)
            _updateDefaultDevices(deferred);

        // The changed set is the union of connected, disconnected and updated devices: one of
        // each, all different, gives three entries, and a device that is in two of the sets counts
        // once.
        changed = connected;
        changed.insert(disconnected.begin(), disconnected.end());
        changed.insert(m_updatedDevices.begin(), m_updatedDevices.end());
        m_updatedDevices.clear();
        roleChanged = std::exchange(m_defaultRoleChangedDevices, {});
        // A copy, so the notifiers can be called without the lock and the list may change in the
        // meantime.
        if (!connected.empty() || !disconnected.empty() || !changed.empty())
            notifiers = m_notifiers;
    }

    // Work that updating the defaults put off until the lock was released.
    for (const auto& publish : deferred)
        publish();
    if (!changed.empty())
        m_kvo->updateValueForKey("connectedDevices");
    if (!notifiers.empty()) {
        // The block owns its copies of the sets, so a pass that runs before it cannot alter what
        // the notifiers are told.
        HDXDispatchAsync([notifiers = std::move(notifiers), connected, disconnected, changed, roleChanged] {
            for (const auto& notifier : notifiers)
                notifier->notify(connected, disconnected, changed, roleChanged);
        });
    }
    // Nothing else would bring a recounted device back if the HAL stays quiet.
    if (recount)
        needsDevicesUpdate();
}

// Brings both sides of a record in line with the references. A side that appears is connected, one
// that disappears moves to the inactive slot, and one that stays is given the current ID and
// reference. A null disconnected set means the record is new or revived. The caller holds the
// manager lock.
void HDXDeviceManager::_updateDeviceInfo(HDXDeviceRecord& record, AudioObjectID deviceID, const HDXDeviceReference& reference,
    HDXDeviceSet& connected, HDXDeviceSet* disconnected, const References& references)
{
    record.deviceID = deviceID;
    if (!record.reference.isEqual(reference))
        record.reference = reference;
    for (bool side : {true, false}) {
        std::shared_ptr<HDXDevice>& live = record.live(side);
        std::shared_ptr<HDXDevice>& inactive = record.inactive(side);
        std::optional<HDXDeviceReference> sideReference = _referenceForDeviceID(deviceID, side, references);
        if (sideReference) {
            std::optional<std::string> uid = sideReference->deviceUID();
            // A reference is not altered in place here; its attributes are copied, marked as
            // masked and made into a new reference for this side.
            if (uid && m_maskedDeviceUIDs.contains(*uid)) {
                Dictionary attributes = sideReference->attrs();
                attributes.set(Value(HDXDeviceMaskedKey), Value(true));
                sideReference = HDXDeviceReference::initWithAttributes(std::move(attributes));
            }
        }
        if (sideReference && !live) {
            // An earlier device object for this side is preferred over a new one, so code that
            // still holds it sees it connect again. If a new one cannot be made, the side stays
            // empty and a later pass tries again.
            if (inactive) {
                live = std::exchange(inactive, nullptr);
                live->connect(deviceID, *sideReference);
                connected.insert(live);
            } else if (auto device = HDXDevice::initWithDeviceID(deviceID, *sideReference)) {
                live = device;
                connected.insert(device);
            }
        } else if (!sideReference && live) {
            inactive = std::exchange(live, nullptr);
            inactive->disconnect();
            if (disconnected)
                disconnected->insert(inactive);
        } else if (sideReference && live) {
            live->connect(deviceID, *sideReference);
            // A revived record still has its devices in the live slots, so it arrives here rather
            // than in the first branch and must be reported as connected.
            if (!disconnected)
                connected.insert(live);
        }
    }
}

// Takes the matching record out of the archive, so one archived record cannot be given to two
// devices. The caller must put it in the table or it is lost.
HDXDeviceManager::RecordPtr HDXDeviceManager::_equalArchivedDeviceInfo(const HDXDeviceReference& reference)
{
    for (auto record = m_archivedDevices.begin(); record != m_archivedDevices.end(); ++record) {
        if (reference.isEqual((*record)->reference)) {
            RecordPtr found = *record;
            m_archivedDevices.erase(record);
            return found;
        }
    }
    return nullptr;
}

HDXDeviceManager::RecordPtr HDXDeviceManager::_genericallyEqualArchivedDeviceInfo(const HDXDeviceReference& reference)
{
    // Only a generic reference may match loosely; for others, the exact search before this was the
    // last chance. Among several candidates, the one archived earliest wins.
    if (!reference.isGeneric())
        return nullptr;
    for (auto record = m_archivedDevices.begin(); record != m_archivedDevices.end(); ++record) {
        if (reference.isGenericallyEqual((*record)->reference)) {
            RecordPtr found = *record;
            m_archivedDevices.erase(record);
            return found;
        }
    }
    return nullptr;
}

// Follows the record's identifier: without one the listener is stopped, with one it is installed
// if absent. An existing listener is not moved to another ID; that works because archiving removes
// it before a record can return under a new one.
void HDXDeviceManager::_updateDevicePropertyListeners(HDXDeviceRecord& record)
{
    if (!record.deviceID) {
        if (record.streams)
            record.streams->stop();
        record.streams.reset();
        return;
    }
    if (record.streams || *record.deviceID == HDXStereoMixdownDeviceID)
        return;
    const AudioObjectPropertyAddress streams {kFourCC("stm#"), kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard};
    record.streams = HDXPropertyListener::create(*record.deviceID, &streams, queue(), weak_from_this(),
        HDXPropertyListener::Block([](const std::shared_ptr<void>& target, const AudioObjectPropertyAddress*) {
            // Only asks for a pass, so a burst of stream changes is merged into one by
            // needsDevicesUpdate().
            managerOf(target)->needsDevicesUpdate();
        }))->start();
}

// Reports and scheduling.

void HDXDeviceManager::deviceWasUpdated(const std::shared_ptr<HDXDevice>& device)
{
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        // The next pass includes this device in its changed set even if nothing connected or
        // disconnected. A null device still requests the pass.
        if (device)
            m_updatedDevices.insert(device);
    }
    needsDevicesUpdate();
}

// Merges requests: three calls before the queued block runs find the flag false, true and true, so
// only the first queues a block. If another pass has cleared the flag by then, the block does
// nothing.
void HDXDeviceManager::needsDevicesUpdate()
{
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        if (std::exchange(m_needsDevicesUpdate, true))
            return;
    }
    dispatch_async([weak = weak_from_this()] {
        auto manager = weak.lock();
        if (!manager)
            return;
        bool wanted;
        {
            ManagerLock lock(HDXDeviceManagerShared::get().lock);
            wanted = std::exchange(manager->m_needsDevicesUpdate, false);
        }
        if (wanted)
            manager->_updateDeviceList(false);
    });
}

bool HDXDeviceManager::_needsDevicesUpdateFlag() const
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    return m_needsDevicesUpdate;
}

// Only records the UID; the device shows up when a later pass runs, which adoptHiddenDevice()
// triggers itself.
void HDXDeviceManager::allowHiddenDevice(const std::string* uid)
{
    if (!uid)
        return;
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    m_hiddenDeviceUIDs.insert(*uid);
}

bool HDXDeviceManager::adoptHiddenDevice(const std::string* uid)
{
    if (!uid || *uid == HDXStereoMixdownDeviceUID)
        return false;
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    AudioObjectID deviceID = queries._deviceIDForDeviceUID(uid);
    // Refuses a UID that has no device or whose device is not hidden, since a visible one needs no
    // special permission.
    if (deviceID == 0 || !queries._deviceHidden(deviceID))
        return false;
    allowHiddenDevice(uid);
    // The pass has finished when this returns. The result says that the device was allowed and a
    // pass was made, not that it ended up connected.
    dispatch_sync([this] { _updateDeviceList(true); });
    return true;
}

void HDXDeviceManager::setMaskedDevice(const std::string* uid)
{
    if (!uid)
        return;
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    // Takes effect when a later pass rebuilds the device's references; no pass is requested here.
    m_maskedDeviceUIDs.insert(*uid);
}

// Idle sleep.

void HDXDeviceManager::preventAudioFromBlockingIdleSleep()
{
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        // Calls are counted so that they nest: after two of these and one
        // allowAudioToBlockIdleSleep() the count is 1, and sleeping is still allowed.
        ++m_allowIdleSleepCount;
    }
    _updateHardwareSleepingAllowed();
}

void HDXDeviceManager::allowAudioToBlockIdleSleep()
{
    {
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        // A surplus call leaves the count at 0 rather than taking it below.
        if (m_allowIdleSleepCount != 0)
            --m_allowIdleSleepCount;
    }
    _updateHardwareSleepingAllowed();
}

bool HDXDeviceManager::_hardwareSleepingAllowed() const
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    return m_allowIdleSleepCount != 0;
}

void HDXDeviceManager::_updateHardwareSleepingAllowed()
{
    // The count is read at the moment of writing. If it goes from 1 to 0 within the five seconds,
    // the delayed write sends 0, not the value from when it was scheduled.
    auto write = [](const HDXDeviceManager& manager) {
        (void)HDXPropertyAddress::hardwareSleepingIsAllowed().setUInt32(manager._hardwareSleepingAllowed() ? 1 : 0, kAudioObjectSystemObject);
    };
    write(*this);
    // The HAL forgets the setting across some of its own transitions; say it again.
    queue()->after(std::chrono::seconds(5), [write, weak = weak_from_this()] {
        if (auto manager = weak.lock())
            write(*manager);
    });
}

// Notifiers.

void HDXDeviceManager::addDeviceNotifier(const std::shared_ptr<platform::dispatch::Queue>& queue, HDXDeviceNotifierBlockRef block)
{
    addDeviceNotifier(queue, {}, std::move(block));
}

void HDXDeviceManager::addDeviceNotifier(
    const std::shared_ptr<platform::dispatch::Queue>& queue, std::vector<std::string> watchingValues, HDXDeviceNotifierBlockRef block)
{
    if (!block)
        return;
    // The connected devices are handed over only when values are to be watched; otherwise the
    // notifier gets an empty set.
    HDXDeviceSet devices;
    if (!watchingValues.empty())
        devices = connectedDevices();
    addNotifier(std::make_shared<HDXDeviceManagerNotifier>(queue, std::move(watchingValues), devices, std::move(block)));
}

void HDXDeviceManager::addNotifier(std::shared_ptr<HDXDeviceManagerNotifier> notifier)
{
    // The lookup below takes this lock again, which works because it is recursive; holding it
    // across both steps keeps two threads from adding the same block twice. The notifier must not
    // be null.
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    if (_notifierForBlock(notifier->block()))
        return;   // The first registration stays, with its queue and watched values.
    m_notifiers.push_back(std::move(notifier));
}

// Stops later passes from using the block. A notification already dispatched holds its own copy of
// the notifier list and can still reach it.
void HDXDeviceManager::removeDeviceNotifier(const HDXDeviceNotifierBlockRef& block)
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    size_t index;
    if (_notifierForBlock(block, &index))
        m_notifiers.erase(m_notifiers.begin() + static_cast<ptrdiff_t>(index));
}

std::shared_ptr<HDXDeviceManagerNotifier> HDXDeviceManager::_notifierForBlock(const HDXDeviceNotifierBlockRef& block, size_t* index) const
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    // Written before anything else, so the caller's index is set even when nothing is found or the
    // block is empty.
    if (index)
        *index = SIZE_MAX;
    if (!block)
        return nullptr;
    for (size_t position = 0; position < m_notifiers.size(); ++position) {
        if (m_notifiers[position]->block() == block) {
            if (index)
                *index = position;
            return m_notifiers[position];
        }
    }
    return nullptr;
}

// Display names: alike names on one side are numbered in identifier order.

void HDXDeviceManager::_updateDeviceDisplayNames()
{
    // Plain names and names with source are numbered in separate rounds, so a device may have a
    // number in one and none in the other.
    updateDisplayNames([](const HDXDevice& device) { return device.name(); },
        [](HDXDevice& device, std::optional<std::string> name) { return device.updateDisplayName(std::move(name)); });
}

void HDXDeviceManager::_updateDeviceDisplayNamesWithSource()
{
    updateDisplayNames([](const HDXDevice& device) { return device.nameWithSource(); },
        [](HDXDevice& device, std::optional<std::string> name) { return device.updateDisplayNameWithSource(std::move(name)); });
}

// Numbers devices that share a name. With 40 "Speakers", 45 "Desk" and 52 "Speakers" on one side,
// 40 becomes "Speakers 1", 52 becomes "Speakers 2", and 45 gets no display name of its own. The
// caller must hold the manager lock, as the tables are read and m_updatedDevices is written.
void HDXDeviceManager::updateDisplayNames(const std::function<std::string(const HDXDevice&)>& nameOf,
    const std::function<bool(HDXDevice&, std::optional<std::string>)>& setter)
{
    auto set = [&](const std::shared_ptr<HDXDevice>& device, std::optional<std::string> name) {
        // The setter returns true when the device should be reported, and the same pass then picks
        // it up through m_updatedDevices.
        if (device && setter(*device, std::move(name)))
            m_updatedDevices.insert(device);
    };
    // The table is ordered by identifier already.
    std::vector<RecordPtr> sorted;
    for (const auto& [deviceID, record] : m_connectedDevicesByID)
        sorted.push_back(record);
    // Inputs and outputs are handled apart, so an input and an output with the same name do not
    // number each other.
    for (bool side : {true, false}) {
        std::set<const HDXDeviceRecord*> handled;
        for (size_t index = 0; index < sorted.size(); ++index) {
            const RecordPtr& record = sorted[index];
            // Skips a record already placed in an earlier group. Without this, 52 in the example
            // above would form a group of one at its own turn and lose the number it was just
            // given.
            if (!handled.insert(record.get()).second)
                continue;
            set(record->inactiveInput, std::nullopt);
            set(record->inactiveOutput, std::nullopt);
            const std::shared_ptr<HDXDevice>& device = record->live(side);
            if (!device)
                continue;
            std::string name = nameOf(*device);
            // Devices without a name are not grouped with one another, and their display name is
            // left as it is.
            if (name.empty())
                continue;
            std::vector<std::shared_ptr<HDXDevice>> group {device};
            for (size_t other = index + 1; other < sorted.size(); ++other) {
                const std::shared_ptr<HDXDevice>& candidate = sorted[other]->live(side);
                if (handled.contains(sorted[other].get()) || !candidate || nameOf(*candidate) != name)
                    continue;
                group.push_back(candidate);
                handled.insert(sorted[other].get());
            }
            // Clearing the name removes a number left from a time when another device shared it.
            if (group.size() == 1) {
                set(device, std::nullopt);
                continue;
            }
            for (size_t number = 0; number < group.size(); ++number)
                set(group[number], platform::foundation::format("%@ %lu", name, static_cast<unsigned long>(number + 1)));
        }
    }
    // Archived devices give up their numbers, so an object that is still held does not keep a
    // number that a connected device may now have.
    for (const RecordPtr& record : m_archivedDevices) {
        for (const auto* device : {&record->input, &record->inactiveInput, &record->output, &record->inactiveOutput})
            set(*device, std::nullopt);
    }
}

// Observable keys and records.

HDXDeviceSet HDXDeviceManager::connectedDevices() const
{
    // The function passed here builds the live set from the connected table. Inactive sides and
    // archived devices are left out, and a device with both sides adds two entries.
    return m_snapshots.valueOr<HDXDeviceSet>(m_kvo.get(), "connectedDevices", [this] {
        HDXDeviceSet devices;
        ManagerLock lock(HDXDeviceManagerShared::get().lock);
        for (const auto& [deviceID, record] : m_connectedDevicesByID) {
            if (record->input)
                devices.insert(record->input);
            if (record->output)
                devices.insert(record->output);
        }
        return devices;
    });
}

// Gives copies of the records, connected ones first in identifier order and then the archived
// ones. The device objects they point to are shared, not copied.
std::vector<HDXDeviceRecord> HDXDeviceManager::_records() const
{
    ManagerLock lock(HDXDeviceManagerShared::get().lock);
    std::vector<HDXDeviceRecord> records;
    for (const auto& [deviceID, record] : m_connectedDevicesByID)
        records.push_back(*record);
    for (const auto& record : m_archivedDevices)
        records.push_back(*record);
    return records;
}

void HDXDeviceManager::registerObservableKeys()
{
    setRegisteringClass("HDXDeviceManager");
    // Registers each key twice: under its own name with a live getter and no setter, and with a
    // prefix, as in "_kvo_connectedDevices", reading and writing the stored snapshot.
    auto add = [this](const std::string& key, std::function<AnyValue()> live) {
        registerKey(key, std::move(live), nullptr, false);
        registerKey("_kvo_" + key, m_snapshots.getter(key), m_snapshots.setter(key), false);
    };
    add("connectedDevices", [this] { return AnyValue(connectedDevices()); });
    add("defaultInputDevice", [this] { return AnyValue(defaultInputDevice()); });
    add("defaultOutputDevice", [this] { return AnyValue(defaultOutputDevice()); });
    add("soundEffectsDevice", [this] { return AnyValue(soundEffectsDevice()); });
}

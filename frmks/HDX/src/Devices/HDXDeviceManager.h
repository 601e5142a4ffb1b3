// HDXDeviceManager: the process-wide list of device objects, the default devices, lookups, archives and notifiers.
#pragma once

#include "HDXDevice.h"
#include "HDXDeviceManagerNotifier.h"
#include "HDXDeviceReference.h"
#include "HDXExtensionKeyTable.h"
#include "HDXKVOHelper.h"
#include "HDXPublishedSnapshots.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Value.h"
#include "platform/Observation/Observable.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class HDXPropertyListener;

// One record per HAL device (both sides together), kept for the life of the
// process: connected while listed, archived while not. Guarded by the manager lock.
struct HDXDeviceRecord {
    std::optional<AudioObjectID> deviceID;   // While connected.
    HDXDeviceReference reference;            // The whole device: no side, no masked mark.
    std::shared_ptr<HDXDevice> input;        // Live sides (kept, disconnected, while archived).
    std::shared_ptr<HDXDevice> output;
    std::shared_ptr<HDXDevice> inactiveInput;    // Objects of sides the device does not offer now.
    std::shared_ptr<HDXDevice> inactiveOutput;
    std::shared_ptr<HDXPropertyListener> streams;   // The stream-list listener, while connected.

    std::shared_ptr<HDXDevice>& live(bool isInput) { return isInput ? input : output; }
    std::shared_ptr<HDXDevice>& inactive(bool isInput) { return isInput ? inactiveInput : inactiveOutput; }
};

// The manager turns the HAL's device list into HDXDevice objects, one per
// device and side, and hands out the same object across unplugging and
// reconnection, lookups and archives from other processes.
//
// Threads: every update pass, record update and listener callable runs on the
// serial queue "HDXDeviceManager"; the default-device notifications on their
// own queue "HDXDeviceManager.defaultDeviceIDs". Readers anywhere take the
// manager lock (recursive) briefly; a pass reads the HAL before taking it.
// Lock order: the manager lock, then a device's lock, then the default-ID
// lock; nothing of ours is held while change callables run (a task on the
// high-priority global queue) or while observers hear of changes (on the
// main thread, through the manager's and the devices' HDXKVOHelper).
class HDXDeviceManager : public platform::observation::Observable, public std::enable_shared_from_this<HDXDeviceManager> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // The one manager, made and filled on first use. Any thread.
    static std::shared_ptr<HDXDeviceManager> sharedDeviceManager();
    // The manager when it exists, without making it.
    static std::shared_ptr<HDXDeviceManager> existingDeviceManager();
    // For tests: stops the manager's listeners, disconnects its devices and
    // forgets it (and the default-identifier cache), so that the next
    // sharedDeviceManager() starts afresh on whatever HAL is current.
    static void resetSharedDeviceManager();

    // The manager queue. dispatch_sync() runs inline when already on it,
    // otherwise on the calling thread with the queue held. Both run the
    // callable through HDXCallBlock.
    static void dispatch_async(std::function<void()> block);
    static void dispatch_sync(const std::function<void()>& block);
    static bool isOnDeviceManagerQueue();
    static const std::shared_ptr<platform::dispatch::Queue>& queue();

    // Devices never listed: no UID, "HDX:…" and the routing driver's own.
    static bool isInternalDevice(const std::string* uid);

    // Default devices. Index 0 default input, 1 default output, 2 sound effects.
    // The cached identifier once the cache is filled, before that the HAL's. Any thread.
    static AudioObjectID cachedDefaultDeviceIDAtIndex(size_t index);
    static AudioObjectID _liveDefaultDeviceIDAtIndex(size_t index);
    // Whether `device` is the held default input (or output). Any thread.
    static bool isDeviceCurrentDefault(const HDXDevice* device, bool input);

    HDXDeviceManager(PassKey);
    ~HDXDeviceManager() override;

    // Observable: "connectedDevices", "defaultInputDevice", "defaultOutputDevice", "soundEffectsDevice".
    HDXDeviceSet connectedDevices() const;
    std::shared_ptr<HDXDevice> defaultInputDevice() const;
    std::shared_ptr<HDXDevice> defaultOutputDevice() const;
    std::shared_ptr<HDXDevice> soundEffectsDevice() const;
    const std::shared_ptr<HDXKVOHelper>& kvo() const { return m_kvo; }

    // A device reports a change of its own: one coalesced pass follows.
    void deviceWasUpdated(const std::shared_ptr<HDXDevice>& device);
    // Schedules one update pass unless one is scheduled and has not started.
    void needsDevicesUpdate();
    void allowHiddenDevice(const std::string* uid);
    // Lists a device the HAL hides: true when it was hidden and is listed
    // now. Waits for a pass on the manager queue.
    bool adoptHiddenDevice(const std::string* uid);
    // Marks the device's references as masked from the next pass on.
    void setMaskedDevice(const std::string* uid);
    void preventAudioFromBlockingIdleSleep();
    void allowAudioToBlockIdleSleep();
    virtual bool _isOperationallyViable() const { return true; }

    // Lookups: the object for an identifier, a UID or a reference; connected
    // records first, then the archive of devices seen before. Null when none.
    // Any thread (they may run a pass to adopt a hidden device).
    std::shared_ptr<HDXDevice> deviceWithDeviceID(AudioObjectID deviceID, bool input);
    std::shared_ptr<HDXDevice> deviceWithDeviceUID(const std::string* uid, bool input);
    std::shared_ptr<HDXDevice> deviceWithReference(const HDXDeviceReference& reference);
    std::shared_ptr<HDXDevice> deviceWithReference(std::string_view text);
    // deviceWithReference(), else the first connected device the reference matches.
    std::shared_ptr<HDXDevice> resolveDeviceWithReference(const HDXDeviceReference& reference);
    // The other side of the same hardware; never an inactive object.
    std::shared_ptr<HDXDevice> counterpartForDevice(const std::shared_ptr<HDXDevice>& device);

    // Archives: "HDXDevice:" followed by the compact JSON of the device's archive.
    std::optional<std::string> archiveForDevice(const std::shared_ptr<HDXDevice>& device) const;
    // The archive of one side of a virtual device the daemon is asked to
    // create, so that it resolves before the HAL lists the device.
    std::optional<std::string> archiveFromConfig(const HDXVirtualDeviceConfig* config, bool input) const;
    // The device an archive from anywhere names: the object this process
    // holds for it, or a new disconnected one kept from now on. Null for
    // anything that is not a valid archive.
    std::shared_ptr<HDXDevice> deviceFromArchive(std::string_view data);

    // Change callables (see HDXDeviceManagerNotifier). The callable object's
    // identity names the registration; registering it again does nothing.
    void addDeviceNotifier(const std::shared_ptr<platform::dispatch::Queue>& queue, HDXDeviceNotifierBlockRef block);
    void addDeviceNotifier(
        const std::shared_ptr<platform::dispatch::Queue>& queue, std::vector<std::string> watchingValues, HDXDeviceNotifierBlockRef block);
    void removeDeviceNotifier(const HDXDeviceNotifierBlockRef& block);
    // The registration of `block` and its position; SIZE_MAX when none.
    std::shared_ptr<HDXDeviceManagerNotifier> _notifierForBlock(const HDXDeviceNotifierBlockRef& block, size_t* index = nullptr) const;

    // The update pass. Manager queue.
    void _updateDeviceList(bool updateDefaults);
    // The identifiers to list, and their references. Nothing when the HAL's
    // device list could not be read (no server answers): that says nothing of
    // which devices are there, so a pass then keeps every device it knows.
    std::optional<std::vector<AudioObjectID>> _deviceIDList() const;
    bool _hardwareSleepingAllowed() const;
    void _updateHardwareSleepingAllowed();
    // Default-device steps: the cache (default-ID queue only) and the held objects (manager queue).
    static void _refreshCachedDefaultDeviceIDs();
    void _defaultDevicesChanged();

    // For tests and tools: a copy of the records, connected then archived.
    std::vector<HDXDeviceRecord> _records() const;
    bool _needsDevicesUpdateFlag() const;

    // Keys that layers above add to the manager under their own names, as
    // HDXDevice::addExtensionKey() does for devices. Any thread.
    using ExtensionKey = HDXExtensionKeyTable<HDXDeviceManager>::Key;
    static void addExtensionKey(std::string key, ExtensionKey extension);

protected:
    platform::observation::AnyValue valueForUndefinedKey(const std::string& key) const override;
    bool setValueForUndefinedKey(const platform::observation::AnyValue& value, const std::string& key) override;
    std::vector<std::string> keysDerivedFrom(const std::string& key) const override;

private:
    struct SideReferences {
        std::optional<HDXDeviceReference> whole;
        std::optional<HDXDeviceReference> input;
        std::optional<HDXDeviceReference> output;
    };
    using References = std::map<AudioObjectID, SideReferences>;
    using RecordPtr = std::shared_ptr<HDXDeviceRecord>;
    // Publications that wait for the manager lock to be released.
    using Deferred = std::vector<std::function<void()>>;

    void start();
    void stop();
    void registerObservableKeys();

    References _referencesForDeviceIDs(const std::vector<AudioObjectID>& deviceIDs) const;
    static std::optional<HDXDeviceReference> _referenceForDeviceID(AudioObjectID deviceID, std::optional<bool> input, const References& references);
    // Each expects the manager lock held.
    void _updateDeviceInfo(HDXDeviceRecord& record, AudioObjectID deviceID, const HDXDeviceReference& reference, HDXDeviceSet& connected,
        HDXDeviceSet* disconnected, const References& references);
    RecordPtr _equalArchivedDeviceInfo(const HDXDeviceReference& reference);
    RecordPtr _genericallyEqualArchivedDeviceInfo(const HDXDeviceReference& reference);
    void _updateDevicePropertyListeners(HDXDeviceRecord& record);
    void _updateDeviceDisplayNames();
    void _updateDeviceDisplayNamesWithSource();
    void updateDisplayNames(const std::function<std::string(const HDXDevice&)>& name,
        const std::function<bool(HDXDevice&, std::optional<std::string>)>& setter);
    bool _updateDefaultDevices(Deferred& deferred);
    std::shared_ptr<HDXDevice> _defaultDeviceAtIndex(size_t index) const;
    std::shared_ptr<HDXDevice> _deviceWithReference(const HDXDeviceReference& whole, bool input, const platform::foundation::Dictionary* archive);
    std::shared_ptr<HDXDevice> liveDeviceWithID(AudioObjectID deviceID, bool input) const;
    std::shared_ptr<HDXDevice> lookUpReference(const HDXDeviceReference& whole, bool input);
    void addNotifier(std::shared_ptr<HDXDeviceManagerNotifier> notifier);

    std::shared_ptr<HDXKVOHelper> m_kvo;
    HDXPublishedSnapshots m_snapshots;

    // Guarded by the manager lock.
    std::vector<std::shared_ptr<HDXDeviceManagerNotifier>> m_notifiers;
    std::vector<RecordPtr> m_archivedDevices;   // Oldest first.
    std::map<AudioObjectID, RecordPtr> m_connectedDevicesByID;
    std::set<std::string> m_maskedDeviceUIDs;
    std::set<std::string> m_hiddenDeviceUIDs;
    HDXDeviceSet m_updatedDevices;
    HDXDeviceSet m_defaultRoleChangedDevices;
    std::shared_ptr<HDXPropertyListener> m_devicesChangedListener;
    std::shared_ptr<HDXPropertyListener> m_coreAudioRestartedListener;
    std::array<std::shared_ptr<HDXPropertyListener>, 3> m_defaultDevicesChangedListeners;
    std::array<std::shared_ptr<HDXDevice>, 3> m_defaultDevices;
    bool m_needsDevicesUpdate = false;
    uint64_t m_allowIdleSleepCount = 0;
};

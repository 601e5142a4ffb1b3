// DeviceSelectionController's record: what each storage context writes, how a record is read back, the older form
// of the record, and the archive cache of undo snapshots.
#include "DeviceSelectionController.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "DeviceList.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "LocalizedStandardCompare.h"

using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using DevicePtr = DeviceSelectionController::DevicePtr;
using DeviceSet = DeviceSelectionController::DeviceSet;

namespace {

constexpr const char* kSelectedKey = "selected";
constexpr const char* kSelectedDevicesKey = "selectedDevices";
constexpr const char* kHistoryKey = "history";
// The single key of the record written before the history was kept: the chosen device's UID.
constexpr const char* kOlderSelectedDeviceKey = "selectedDevice";

std::optional<std::string> deviceArchive(const DevicePtr& device)
{
    if (!device)
        return std::nullopt;
    return HDXDeviceManager::sharedDeviceManager()->archiveForDevice(device);
}

// The placeholders are made once for the process and compared by identity: an
// archive of one names that object, even where the device manager that made
// it was replaced since.
DevicePtr placeholderNamed(const HDXDevice& device)
{
    for (const DevicePtr& placeholder : {noRedirectDevice(), trackSystemEffectsDevice(), virtualEffectsDevice(), virtualDefaultOutput(),
             virtualDefaultInput(), dummySystemOutput(), dummySystemInput()}) {
        if (placeholder && placeholder->isInput() == device.isInput() && placeholder->deviceUID() == device.deviceUID())
            return placeholder;
    }
    return nullptr;
}

DevicePtr fromArchive(const Value& value)
{
    const Data* data = value.data();
    if (!data)
        return nullptr;
    DevicePtr device = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(data->asStringView());
    if (device && device->deviceUID().value_or("").starts_with(TNVirtualSystemDeviceUIDPrefix)) {
        if (DevicePtr placeholder = placeholderNamed(*device))
            return placeholder;
    }
    return device;
}

Value archiveValue(const std::string& archive)
{
    return Value(Data::fromString(archive));
}

struct LookupSlot {
    std::mutex mutex;
    DeviceSelectionController::DeviceLookup lookup;  // Guarded by mutex.
};

LookupSlot& lookupSlot()
{
    static auto& slot = *new LookupSlot;
    return slot;
}

DevicePtr deviceWithUID(const std::string& uid, bool input)
{
    DeviceSelectionController::DeviceLookup lookup;
    {
        LookupSlot& slot = lookupSlot();
        std::lock_guard lock(slot.mutex);
        lookup = slot.lookup;
    }
    if (lookup)
        return lookup(uid, input);
    return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, input);
}

// Made once and never destroyed: snapshots may be taken on any thread while the process exits.
struct ArchiveCache {
    std::mutex mutex;
    std::map<std::string, std::string> archives;  // Guarded by mutex.
};

ArchiveCache& selectionArchiveCache()
{
    static auto& cache = *new ArchiveCache;
    return cache;
}

using Archiver = std::optional<std::string> (*)(const DevicePtr&);

// The archives of the devices that have one, in order.
Array archivesOf(const std::vector<DevicePtr>& devices, Archiver archiver)
{
    Array archives;
    for (const DevicePtr& device : devices) {
        if (std::optional<std::string> archive = archiver(device))
            archives.append(archiveValue(*archive));
    }
    return archives;
}

void writeSelected(Dictionary& record, const DevicePtr& device, Archiver archiver)
{
    if (std::optional<std::string> archive = archiver(device))
        record.set(kSelectedKey, archiveValue(*archive));
}

bool canBeLoadedFromArrangement(const HDXDevice& device)
{
    const bool present = device.isConnected() || tnIsReachable(device) || isDummyDevice(device);
    return present && (!device.isInput() || !outputOnly(device));
}

} // namespace

std::optional<std::string> selectionArchiveCacheArchive(const DevicePtr& device)
{
    if (!device)
        return std::nullopt;
    // A device without a UID has no reference to file its archive under.
    if (!device->deviceUID())
        return deviceArchive(device);
    const std::string reference = device->reference().string();
    if (reference.empty())
        return deviceArchive(device);
    ArchiveCache& cache = selectionArchiveCache();
    std::lock_guard lock(cache.mutex);
    if (auto cached = cache.archives.find(reference); cached != cache.archives.end())
        return cached->second;
    std::optional<std::string> archive = deviceArchive(device);
    if (archive)
        cache.archives.emplace(reference, *archive);
    else
        cache.archives.erase(reference);
    return archive;
}

void DeviceSelectionController::encode(Dictionary& record, const StorageContexts& contexts) const
{
    std::vector<DevicePtr> selected(m_selectedDevices.begin(), m_selectedDevices.end());
    std::stable_sort(selected.begin(), selected.end(), [](const DevicePtr& a, const DevicePtr& b) {
        return localizedStandardCompare(a->displayNameWithSource(), b->displayNameWithSource()) < 0;
    });

    if (contexts.contains(StorageContext::Kind::defaults)) {
        const DevicePtr fallback = defaultDevice();
        const std::optional<std::string> archive = deviceArchive(fallback);
        if (archive)
            record.set(kSelectedKey, archiveValue(*archive));
        // A default that yields no archive stands as empty data; no default at all, as nothing.
        Array devices;
        if (fallback)
            devices.append(archive ? archiveValue(*archive) : Value(Data()));
        record.set(kSelectedDevicesKey, Value(std::move(devices)));
        record.set(kHistoryKey, Value(Array()));
        return;
    }
    if (contexts.size() == 1 && contexts.contains(StorageContext::Kind::undo)) {
        writeSelected(record, selectedDevice(), selectionArchiveCacheArchive);
        record.set(kSelectedDevicesKey, Value(archivesOf(selected, selectionArchiveCacheArchive)));
        record.set(kHistoryKey, Value(archivesOf(m_deviceSelectionHistory, selectionArchiveCacheArchive)));
        return;
    }
    if (contexts.contains(StorageContext::Kind::undo) || contexts.contains(StorageContext::Kind::quickConfig)
        || contexts.contains(StorageContext::Kind::store)) {
        writeSelected(record, selectedDevice(), deviceArchive);
        record.set(kSelectedDevicesKey, Value(archivesOf(selected, deviceArchive)));
    }
    // A property list holds no null, so an entry without an archive is left out
    // rather than written as one, which would cost the whole history on load.
    record.set(kHistoryKey, Value(archivesOf(m_deviceSelectionHistory, deviceArchive)));
}

DeviceSet DeviceSelectionController::selectedDevicesWithPlist(const Dictionary& record) const
{
    DeviceSet devices;
    if (const Value* stored = record.find(kSelectedDevicesKey); stored && stored->array()) {
        for (const Value& element : *stored->array()) {
            if (DevicePtr device = fromArchive(element))
                devices.insert(std::move(device));
        }
        return devices;
    }
    // The older record names its device by UID, on the list's side.
    const Value* uid = record.find(kOlderSelectedDeviceKey);
    if (!uid || !uid->string())
        return devices;
    const DevicePtr fallback = defaultDevice();
    if (fallback && fallback->deviceUID() == *uid->string()) {
        devices.insert(fallback);
        return devices;
    }
    const bool input = m_deviceList && m_deviceList->inputList();
    if (DevicePtr device = deviceWithUID(*uid->string(), input))
        devices.insert(std::move(device));
    return devices;
}

void DeviceSelectionController::setDeviceLookup(DeviceLookup lookup)
{
    LookupSlot& slot = lookupSlot();
    std::lock_guard lock(slot.mutex);
    slot.lookup = std::move(lookup);
}

platform::Result<void> DeviceSelectionController::decode(const Dictionary& record, const LoadContexts& contexts)
{
    ++decodes;
    const bool olderForm = !record.find(kSelectedKey) && !record.find(kSelectedDevicesKey) && !record.find(kHistoryKey);
    if (olderForm) {
        // A UID no device has leaves the choice as it is, as it always did.
        DeviceSet named = selectedDevicesWithPlist(record);
        if (!named.empty() && named != m_selectedDevices)
            setSelectedDevices(std::move(named));
        return {};
    }

    std::vector<DevicePtr> history;
    if (const Value* stored = record.find(kHistoryKey); stored && stored->array()) {
        for (const Value& element : *stored->array()) {
            DevicePtr device = fromArchive(element);
            if (!device) {
                history.clear();
                break;
            }
            history.push_back(std::move(device));
        }
    }
    setDeviceSelectionHistory(std::move(history));

    DeviceSet decoded = selectedDevicesWithPlist(record);
    if (contexts.contains(LoadContext::Kind::quickConfig)) {
        std::erase_if(decoded, [this](const DevicePtr& device) {
            return !m_selectedDevices.contains(device) && !canBeLoadedFromArrangement(*device);
        });
        // An arrangement whose devices are all away leaves the choice as it is.
        if (decoded.empty())
            decoded = m_selectedDevices;
    }
    if (!decoded.empty() && decoded != m_selectedDevices)
        setSelectedDevices(std::move(decoded));

    if (const Value* stored = record.find(kSelectedKey)) {
        if (DevicePtr named = fromArchive(*stored)) {
            DevicePtr chosen = m_selectedDevices.contains(named) ? named : selectedDevice();
            if (chosen != selectedDevice())
                setSelectedDevice(std::move(chosen));
        }
    }
    return {};
}

// TNOutputGroupStorage: an output group's record: what is written for each reason, how a record is applied, and the
// update a restore starts.
#include "TNOutputGroup.h"

#include <algorithm>
#include <mutex>

#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "MWErrorWindow.h"
#include "StorableClassRegistry.h"
#include "StorableModelError.h"
#include "TNDeviceVolumeController.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Foundation/Data.h"

using platform::concurrency::Async;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Shared by encode and decode. A key changed here makes decode treat that field of existing
// records as absent.
constexpr const char* kNameKey = "name";
constexpr const char* kDeviceKey = "device";
constexpr const char* kDevicesKey = "devices";
constexpr const char* kVolumesKey = "volumes";
constexpr const char* kDeviceIconKey = "deviceIcon";
constexpr const char* kExpandedInMenuKey = "expandedInMenu";

// None for no device and for a device the manager has no archive for; callers then leave the entry
// out instead of writing an empty one.
std::optional<Value> archiveOf(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return std::nullopt;
    std::optional<std::string> archive = HDXDeviceManager::sharedDeviceManager()->archiveForDevice(device);
    if (!archive)
        return std::nullopt;
    return Value(Data::fromString(*archive));
}

// Only data can hold an archive; anything else gives no device.
std::shared_ptr<HDXDevice> deviceFromArchive(const Value* value)
{
    if (!value || !value->data())
        return nullptr;
    return HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(value->data()->asStringView());
}

// Missing or non-array volumes read as an empty list, not as a failure. The reference points into
// `record` or to the static list, so it must not outlive the record.
const Array& volumeEntries(const Dictionary& record)
{
    static const Array none;
    const Value* volumes = record.find(kVolumesKey);
    return volumes && volumes->array() ? *volumes->array() : none;
}

} // namespace

void TNOutputGroup::registerStorableClass()
{
    // Reached from each decoding path, so the registration has to be harmless to repeat. The
    // volume controllers' class goes in as well, because a group's record contains their records.
    static std::once_flag once;
    std::call_once(once, [] {
        TNDeviceVolumeController::registerStorableClass();
        StorableClassRegistry::shared().add({kClassName, "", [] { return TNOutputGroup::make(); }, [] { return TNOutputGroup::modelVersion(); }});
    });
}

void TNOutputGroup::encode(Dictionary& record, const StorageContexts& contexts) const
{
    // An arrangement's record holds the volumes alone: no name, device, members, icon or menu
    // state.
    const bool forArrangement = contexts.contains(StorageContext::Kind::quickConfig);
    if (!forArrangement) {
        record.set(kNameKey, Value(name()));
        if (std::optional<Value> archive = archiveOf(m_device))
            record.set(kDeviceKey, std::move(*archive));
        Members members = m_devices;
        // Ordered by UID so that the same members give the same record however the group lists
        // them. The stable sort keeps members with equal UIDs in the group's order. Sorting a copy
        // leaves m_devices as it is.
        std::stable_sort(members.begin(), members.end(), [](const DevicePtr& a, const DevicePtr& b) {
            return a->deviceUID().value_or("") < b->deviceUID().value_or("");
        });
        Array archives;
        for (const DevicePtr& member : members) {
            if (std::optional<Value> archive = archiveOf(member))
                archives.append(std::move(*archive));
        }
        // Written even when empty: decode takes an empty array as a group without members, but a
        // missing key as no change to them.
        record.set(kDevicesKey, Value(std::move(archives)));
    }
    Array volumes;
    for (const std::shared_ptr<TNDeviceVolumeController>& controller : sortedVolumeControllers())
        volumes.append(Value(controller->plist(contexts)));
    record.set(kVolumesKey, Value(std::move(volumes)));
    if (forArrangement)
        return;
    if (m_device) {
        // Without an icon name the key is left out, which decode turns into no icon.
        if (std::optional<std::string> icon = m_device->deviceIconName(); icon && !icon->empty())
            record.set(kDeviceIconKey, Value(*icon));
    }
    record.set(kExpandedInMenuKey, Value(expandedInMenu()));
}

platform::Result<std::vector<std::shared_ptr<TNDeviceVolumeController>>> TNOutputGroup::decodeVolumeControllers(
    const Array& entries, const LoadContexts& contexts)
{
    // The classes must be registered before make looks one up by the record's type.
    registerStorableClass();
    std::vector<std::shared_ptr<TNDeviceVolumeController>> controllers;
    for (const Value& entry : entries) {
        platform::Result<std::shared_ptr<TNDeviceVolumeController>> controller = StorableModel::make<TNDeviceVolumeController>(entry, contexts);
        // All or nothing: the first unreadable entry drops the controllers made so far, and the
        // caller gets its error.
        if (!controller)
            return controller.error();
        controllers.push_back(std::move(*controller));
    }
    return controllers;
}

// Tests a record without touching any group, so that a caller can check a whole list before
// changing its own state. Type comes first, then version, then volumes; the first failure is
// returned.
platform::Result<void> TNOutputGroup::checkRecord(const Value& record, const LoadContexts& contexts)
{
    registerStorableClass();
    const StorableClassRegistry& registry = StorableClassRegistry::shared();
    const Dictionary* fields = record.dictionary();
    const Value* type = fields ? fields->find("type") : nullptr;
    // A subclass of the group passes too, provided the registry can make one. A record that isn't
    // a dictionary ends here as well, which makes the later use of `fields` valid.
    if (!type || !type->string() || !registry.isKindOf(*type->string(), kClassName) || !registry.isMakeable(*type->string()))
        return makeStorableModelError(StorableModelError::invalidType);
    const std::optional<int64_t> version = recordVersion(*fields);
    if (!version)
        return makeTextError(kMissingModelVersion);
    // Compared with the version registered for the record's own type. If that is 3, records of 3
    // and below pass and 4 is refused.
    if (*version > registry.modelVersion(*type->string()).value_or(modelVersion()))
        return makeTextError(kUnsupportedModelVersion);
    // The controllers made here are thrown away; only whether they can be read matters.
    if (platform::Result<std::vector<std::shared_ptr<TNDeviceVolumeController>>> volumes
        = decodeVolumeControllers(volumeEntries(*fields), contexts);
        !volumes)
        return volumes.error();
    return {};
}

platform::Result<void> TNOutputGroup::decode(const Dictionary& record, const LoadContexts& contexts)
{
    // The volumes are read first: a record whose volumes cannot be read changes nothing of the group.
    platform::Result<std::vector<std::shared_ptr<TNDeviceVolumeController>>> decoded
        = decodeVolumeControllers(volumeEntries(record), contexts);
    if (!decoded)
        return decoded.error();

    // The device comes first, so that the icon, the observers and the update all apply to the loaded one.
    if (DevicePtr device = deviceFromArchive(record.find(kDeviceKey)))
        m_device = std::move(device);
    const Value* icon = record.find(kDeviceIconKey);
    // Unlike the name and the menu state, which keep their values when absent, a missing icon is
    // passed on as none and replaces the current one.
    setIcon(icon && icon->string() ? std::optional(*icon->string()) : std::nullopt);
    installDeviceObservers();
    if (const Value* name = record.find(kNameKey); name && name->string())
        m_name.set(*name->string(), *this);
    // Runs whether or not the record had a name, and after the name is set, so it works with the
    // final one.
    nameDidChange();
    if (const Value* expanded = record.find(kExpandedInMenuKey); expanded && expanded->isBoolean())
        m_expandedInMenu.set(*expanded->boolean(), *this);

    // Stays unset when the record has no member array, which leaves the current members alone; an
    // empty array removes them all.
    std::optional<Members> members;
    if (const Value* stored = record.find(kDevicesKey); stored && stored->array()) {
        members.emplace();
        for (const Value& entry : *stored->array()) {
            DevicePtr member = deviceFromArchive(&entry);
            // Archives that give no device are skipped, and two that give the same device object
            // count once, at the first one's place.
            if (member && std::find(members->begin(), members->end(), member) == members->end())
                members->push_back(std::move(member));
        }
    }

    // The members' controllers exist before the members are observed and the update runs.
    for (const std::shared_ptr<TNDeviceVolumeController>& controller : *decoded) {
        // The group's own controller takes over the decoded values through a record, so the
        // controller object already in use stays in place.
        const std::shared_ptr<TNDeviceVolumeController> own = volumeControllerWithDevice(controller->device());
        if (platform::Result<void> loaded = own->decode(controller->plist({StorageContext::store()}), contexts); !loaded)
            return loaded.error();
    }
    // An arrangement never changes the members.
    if (contexts.contains(LoadContext::Kind::quickConfig))
        return {};
    if (members) {
        // The new members are in place before anything is told of them. The change notice is sent
        // only when members or order differ, while the diff gets the old list each time.
        Members previous = std::exchange(m_devices, std::move(*members));
        if (previous != m_devices)
            modelChanged();
        setDevicesDiff(previous);
    }
    (void)platform::concurrency::runTask(&TNOutputGroup::finishLoad, weakSelf(), contexts);
    // Success means the record was applied. The device update runs in its own task, and its
    // failure is shown by finishLoad, not returned here.
    return {};
}

// Takes its arguments by value because it goes on after decode has returned. The weak reference
// lets the group go away before the task gets its turn.
Async<void> TNOutputGroup::finishLoad(std::weak_ptr<TNOutputGroup> weak, LoadContexts contexts)
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // The list asks every group for its update after the start-up load.
    if (contexts.contains(LoadContext::Kind::load))
        co_return;
    // Locked only after the hop, then held through the update so that the group lives until it
    // ends.
    std::shared_ptr<TNOutputGroup> group = weak.lock();
    if (!group)
        co_return;
    // Counted before the update, so failed and cancelled ones are included.
    ++group->m_restoreUpdates;
    std::optional<platform::Error> failure;
    try {
        // Runs as user-driven because an automatic pass doesn't throw when the device's last
        // update fails, and there would be nothing to show.
        co_await group->requestUpdate(true);
    } catch (const platform::concurrency::CancellationError&) {
        // A cancelled update ends quietly, without an error window.
        co_return;
    } catch (const TNTextFailure& error) {
        // Caught before the general case to keep the error's own domain and code; other exceptions
        // have only their text, under code 0.
        failure = error.error;
    } catch (const std::exception& error) {
        failure = platform::Error{TNErrorDomain, 0, error.what()};
    }
    if (failure)
        (void)MWErrorWindow::shared()->registerError(*failure);
}

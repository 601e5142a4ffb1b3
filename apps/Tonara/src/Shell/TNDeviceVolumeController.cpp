// TNDeviceVolumeController: the record of one device's own volume and mute.
#include "TNDeviceVolumeController.h"

#include <atomic>
#include <mutex>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager.h"
#include "StorableClassRegistry.h"
#include "platform/Foundation/Data.h"

using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::atomic<int64_t>& modelVersionStore()
{
    static std::atomic<int64_t> version{1};
    return version;
}

} // namespace

TNDeviceVolumeController::TNDeviceVolumeController() : m_device(dummySystemOutput())
{
}

TNDeviceVolumeController::TNDeviceVolumeController(std::shared_ptr<HDXDevice> device) : m_device(std::move(device))
{
}

std::shared_ptr<TNDeviceVolumeController> TNDeviceVolumeController::initWithDevice(std::shared_ptr<HDXDevice> device)
{
    return std::make_shared<TNDeviceVolumeController>(std::move(device));
}

void TNDeviceVolumeController::registerStorableClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The version is passed as a function, not a number, so a later setModelVersion() is seen
        // whenever the registry asks.
        StorableClassRegistry::shared().add({kStorableClassName, "", [] { return std::make_shared<TNDeviceVolumeController>(); },
            [] { return classModelVersion(); }});
    });
}

int64_t TNDeviceVolumeController::classModelVersion()
{
    return modelVersionStore().load();
}

void TNDeviceVolumeController::setModelVersion(int64_t version)
{
    modelVersionStore().store(version);
}

void TNDeviceVolumeController::encode(Dictionary& record, const StorageContexts& contexts) const
{
    std::optional<std::string> archive;
    if (m_device)
        archive = HDXDeviceManager::sharedDeviceManager()->archiveForDevice(m_device);
    // Without a device, or without an archive for it, "device" is still written, as empty data.
    // decode() takes empty data to mean that no device was recorded.
    record.set("device", Value(Data::fromString(archive.value_or(std::string()))));
    const bool forDefaults = contexts.contains(StorageContext::Kind::defaults);
    record.set("muted", Value(forDefaults ? false : muted()));
    record.set("volume", forDefaults ? Value(int64_t(1)) : Value(volume()));
}

platform::Result<void> TNDeviceVolumeController::decode(const Dictionary& record, const LoadContexts&)
{
    if (const Value* archive = record.find("device"); archive && archive->data() && !archive->data()->empty()) {
        // An archive that yields no device leaves the present one, such as the placeholder from
        // the default constructor, so m_device is not cleared by a failed lookup.
        if (std::shared_ptr<HDXDevice> device = HDXDeviceManager::sharedDeviceManager()->deviceFromArchive(archive->data()->asStringView()))
            m_device = std::move(device);
    }
    const Value* storedVolume = record.find("volume");
    const bool volumeReadable = storedVolume && storedVolume->isNumber();
    // isNumber() is checked first because the optional is dereferenced without another test.
    setVolume(volumeReadable ? *storedVolume->doubleValue() : volume());
    const Value* storedMute = record.find("muted");
    // The fallback muted() is read after setVolume() has run, so without a stored mute the
    // controller keeps whatever mute that volume left. With volume 0.5 and muted true in the
    // record, the volume goes in first and the controller ends muted.
    setMuted(storedMute && storedMute->isBoolean() ? *storedMute->boolean() : muted());
    return {};
}

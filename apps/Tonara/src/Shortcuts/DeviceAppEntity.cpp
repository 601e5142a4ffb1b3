// DeviceAppEntity: the snapshot of a device, its icon, and the way back to the live device.
#include "DeviceAppEntity.h"

#include "EntityIcons.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "IDStore.h"
#include "MWImageAdditions.h"
#include "TNAudioImmediateDispatch.h"
#include "TNImageHelpers.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Foundation/Array.h"

using platform::appintents::DisplayImage;
using platform::appintents::DisplayRepresentation;
using platform::appintents::EntityProperty;
using platform::appintents::TypeDisplayRepresentation;
using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// The system-effects tracking placeholder shares the no-redirect icon. Placeholders are told apart
// by address, so a device that merely has the same name still gets its own icon.
std::optional<platform::graphics::Image> iconOf(const HDXDevice& device)
{
    // Both pointers are held until the function returns, so the addresses compared below belong to
    // live objects. A null placeholder matches nothing, because a reference has no null address.
    const std::shared_ptr<HDXDevice> noRedirect = noRedirectDevice();
    const std::shared_ptr<HDXDevice> tracking = trackSystemEffectsDevice();
    if (&device == noRedirect.get() || &device == tracking.get()) {
        // Without the named icon a placeholder falls through to the ordinary device icon below.
        if (const std::optional<platform::graphics::Image>& named = noRedirectIcon())
            return named;
    }
    // Two steps can end without an image: the device may have no icon, or its icon may not
    // convert. The caller treats both alike.
    const HDXDeviceIconRef icon = device.deviceIconForSize(HDXIconSize {MWLargeIconSize.width, MWLargeIconSize.height});
    return icon ? deviceIconImage(*icon) : std::nullopt;
}

} // namespace

std::vector<double> availableSampleRateValues(const HDXDevice& device)
{
    return device.availableSampleRates();
}

// Everything is copied out of the live device here and nothing is refreshed later, so a volume or
// rate changed afterwards shows only in a newly built entity.
DeviceAppEntity::DeviceAppEntity(const HDXDevice& device)
    : name(device.displayName())
    , channels(device.channelCount())
    , volume(device.volume())
    , muted(device.isMuted())
    , isInput(device.isInput())
    , rate(device.sampleRate())
    , availableRates(availableSampleRateValues(device))
    , manufacturer(device.manufacturer())
    , type(device.transportType())
    , hasVolume(device.hasVolume())
    , hasMute(device.hasMute())
    , id(deviceAppEntityID(device, false))
    , displayString(device.displayName())
{
    // The identifier has its string from now on, so every later conversion is a lookup.
    (void)deviceAppEntityIDStore().string(id);
    // With no icon `iconData` stays unset, and displayRepresentation() then leaves its image out.
    if (std::optional<platform::graphics::Image> icon = iconOf(device))
        iconData = greyTintedIconData(cachedTemplateImage(*icon));
}

platform::concurrency::Async<DeviceAppEntity> DeviceAppEntity::make(std::shared_ptr<HDXDevice> device)
{
    // The hop has to come before the constructor, which reads the device on the main thread. The
    // coroutine holds its own shared pointer, so the device outlives the wait. `device` must not
    // be null, as it is dereferenced without a test.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    co_return DeviceAppEntity(*device);
}

const TypeDisplayRepresentation& DeviceAppEntity::typeDisplayRepresentation()
{
    // Allocated once at the first call and deliberately not destroyed, so the reference stays good
    // even while other statics are torn down at exit.
    static const auto& type = *new const TypeDisplayRepresentation {"Device"};
    return type;
}

DisplayRepresentation DeviceAppEntity::displayRepresentation() const
{
    DisplayRepresentation display {displayString, std::nullopt, std::nullopt};
    if (iconData)
        display.image = DisplayImage {*iconData, true};
    return display;
}

std::vector<EntityProperty> DeviceAppEntity::properties() const
{
    // A device that reports no rates yields an empty array, not a null value; rates of 44100 and
    // 48000 give a two-element array in that order.
    Array rates;
    for (const double each : availableRates)
        rates.append(each);
    return {{"Name", name}, {"Channels", channels}, {"Volume", volume}, {"Muted", muted}, {"Is Input", isInput}, {"Rate", rate},
        {"Available Rates", Value(std::move(rates))}, {"Manufacturer", manufacturer}, {"Type", type}, {"Has Volume", hasVolume},
        {"Has Mute", hasMute}};
}

std::shared_ptr<HDXDevice> DeviceAppEntity::model() const
{
    // The lambda can capture by reference because its result is returned from this very call, so
    // `this` and `id` are still there while it runs.
    return syncImmed(platform::dispatch::Queue::main(), [&]() -> std::shared_ptr<HDXDevice> {
        std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
        // No manager, an unknown reference and a known but disconnected device all end at the
        // placeholder, so a caller can't tell these cases apart from the result.
        std::shared_ptr<HDXDevice> device = manager ? manager->deviceWithReference(id.reference) : nullptr;
        if (device && device->isConnected())
            return device;
        return dummySystemOutput();
    });
}

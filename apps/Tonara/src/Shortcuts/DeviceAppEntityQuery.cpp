// DeviceAppEntityQuery: the device lookups and suggestions, on the main actor.
#include "DeviceAppEntityQuery.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager.h"
#include "OrderingRules.h"
#include "platform/Concurrency/Actor.h"

using platform::concurrency::Async;

Async<std::vector<DeviceAppEntity>> DeviceAppEntityQuery::entities(std::vector<DeviceAppEntityID> identifiers)
{
    // The manager and the entity constructor are both used on the main actor, so the hop comes
    // before either.
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<DeviceAppEntity> found;
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    if (!manager)
        co_return found;
    // The result can be shorter than the request, so positions don't correspond: of three
    // identifiers whose second device is disconnected, the first and third come back as items 0
    // and 1.
    for (const DeviceAppEntityID& identifier : identifiers) {
        std::shared_ptr<HDXDevice> device = manager->deviceWithReference(identifier.reference);
        if (device && device->isConnected())
            found.emplace_back(*device);
    }
    co_return found;
}

Async<std::vector<DeviceAppEntity>> DeviceAppEntityQuery::suggestedEntities()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    std::vector<DeviceAppEntity> suggested;
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    if (!manager)
        co_return suggested;
    std::vector<std::shared_ptr<HDXDevice>> kept;
    for (const std::shared_ptr<HDXDevice>& device : validConnectedDevices(*manager)) {
        // An output is kept whatever its counterpart. For a headset with separate input and output
        // devices, the output passes the first test and the input fails the second; a lone
        // microphone passes the second.
        if (isOutput(*device) || (device->isInput() && !counterpart(device)))
            kept.push_back(device);
    }
    // Ordering works on the live devices, so it is done before they become entities.
    for (const std::shared_ptr<HDXDevice>& device : sortedDevicesForDisplay(kept))
        suggested.emplace_back(*device);
    co_return suggested;
}

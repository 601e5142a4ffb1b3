// The hogged and unmixable device lists.
#include "HDXDeviceManager+TNAudioProcess.h"

#include <functional>

#include "HDXDeviceReference.h"

namespace {

// Both public lists come from this one walk over the connected devices: the common exclusions are
// applied first, then the caller's predicate decides. Nothing is kept between calls, so each list
// reflects the devices at the time of the call.
HDXDeviceSet listedDevices(const HDXDeviceManager& manager, const std::function<bool(const HDXDevice&)>& keep)
{
    HDXDeviceSet devices;
    for (const auto& device : manager.connectedDevices()) {
        // A device without a UID compares unequal to the constant and stays eligible.
        if (device->isHidden() || device->deviceUID() == std::string(HDXStereoMixdownDeviceUID))
            continue;
        if (keep(*device))
            devices.insert(device);
    }
    return devices;
}

} // namespace

HDXDeviceSet hoggedDevices(const HDXDeviceManager& manager)
{
    return listedDevices(manager, [](const HDXDevice& device) { return device.hoggingProcess() != nullptr; });
}

HDXDeviceSet unmixableDevices(const HDXDeviceManager& manager)
{
    return listedDevices(manager, [](const HDXDevice& device) { return !device.streamFormat().isMixable(); });
}

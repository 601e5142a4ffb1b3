// HDXDeviceManager+TNAudioDeviceSets: sets of connected devices that each answer one question, and the device predicates behind them.
#include "HDXDeviceManager+TNAudioDeviceSets.h"

#include <functional>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceReference.h"

namespace {

// The validity test runs first, so `keep` is never asked about a hidden device or the stereo
// mix-down.
HDXDeviceSet validDevicesWhere(const HDXDeviceManager& manager, const std::function<bool(const HDXDevice&)>& keep)
{
    HDXDeviceSet devices;
    for (const auto& device : manager.connectedDevices()) {
        if (isValid(*device) && keep(*device))
            devices.insert(device);
    }
    return devices;
}

} // namespace

bool isValid(const HDXDevice& device)
{
    // A device that reports no UID is compared as empty text, so a missing UID alone does not
    // exclude it.
    return !device.isHidden() && device.deviceUID().value_or("") != HDXStereoMixdownDeviceUID;
}

bool isOutput(const HDXDevice& device)
{
    return !device.isInput();
}

bool isWFVAD(const HDXDevice& device)
{
    return device.deviceUID().value_or("").starts_with(HDXDeviceWirefoldUIDPrefix);
}

HDXDeviceSet validConnectedDevices(const HDXDeviceManager& manager)
{
    return validDevicesWhere(manager, [](const HDXDevice&) { return true; });
}

HDXDeviceSet connectedOutputDevices(const HDXDeviceManager& manager)
{
    return validDevicesWhere(manager, [](const HDXDevice& device) { return !device.isInput(); });
}

HDXDeviceSet connectedInputDevices(const HDXDeviceManager& manager)
{
    return validDevicesWhere(manager, [](const HDXDevice& device) { return device.isInput(); });
}

HDXDeviceSet connectedOutputDevicesResolved(const HDXDeviceManager& manager)
{
    HDXDeviceSet devices;
    // Validity is checked on the connected device before it is resolved, and the result is not
    // filtered again. When a headphone's USB and Bluetooth outputs are both connected and the USB
    // side resolves to the Bluetooth one, two devices give one entry.
    for (const auto& device : connectedOutputDevices(manager))
        devices.insert(resolved(device));
    return devices;
}

HDXDeviceSet hoggedDevices(const HDXDeviceManager& manager)
{
    return validDevicesWhere(manager, [](const HDXDevice& device) { return device.hoggingProcess() != nullptr; });
}

HDXDeviceSet unmixableDevices(const HDXDeviceManager& manager)
{
    // A format that is not valid is the library's way of reporting none.
    return validDevicesWhere(manager, [](const HDXDevice& device) {
        // Read once, so both tests judge the same format even if the device changes it meanwhile.
        HDXBasicStream format = device.streamFormat();
        return !format.isValid() || !format.isMixable();
    });
}

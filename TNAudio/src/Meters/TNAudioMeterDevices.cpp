// TNAudioMeterDevices: the meters' device questions, answered by the engine's device extensions.
#include "TNAudioMeterDevices.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXProcessReferenceWith.h"

#include "HDXProcess.h"

namespace TNAudioMeterDevices {

namespace {

std::shared_ptr<HDXDeviceManager> manager()
{
    return HDXDeviceManager::sharedDeviceManager();
}

} // namespace

DevicePtr noRedirectDevice()
{
    return nullptr;
}

DevicePtr virtualEffectsDevice()
{
    return nullptr;
}

DevicePtr virtualDefaultOutput()
{
    return nullptr;
}

DevicePtr virtualDefaultInput()
{
    return nullptr;
}

bool isDummyDevice(const HDXDevice& device)
{
    return ::isDummyDevice(device);
}

DevicePtr resolved(const DevicePtr& device)
{
    return ::resolved(device);
}

bool requiresPassiveMetering(const HDXDevice& device)
{
    return ::requiresPassiveMetering(device);
}

DevicePtr preferredMeterDevice(const DevicePtr& device)
{
    if (!device)
        return nullptr;
    auto usb = airpodsMaxUSBIfVisible(device);
    return usb ? usb : device;
}

DevicePtr preferredSourceDevice(const DevicePtr& device)
{
    if (!device || isExludedFromTap(*device) || TNAudioMeterDevices::isDummyDevice(*device))
        return nullptr;
    if (auto usb = device->airPodsMaxUSBDevice())
        return usb;
    return device;
}

bool isActive(const DevicePtr& device)
{
    if (!device)
        return false;
    DevicePtr source = preferredSourceDevice(device);
    if (source && source != device)
        return isActive(source);
    return !device->activeProcesses().empty();
}

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device)
{
    HDXProcessSet active;
    for (const auto& process : device.activeProcesses()) {
        if (process && !process->isExempt())
            active.insert(process);
    }
    return active;
}

bool isDefaultTN(const DevicePtr& device)
{
    if (!device)
        return false;
    if (device->isInput())
        return device == currentSystemDevice(SystemDevice::Input);
    DevicePtr current = currentSystemDevice(SystemDevice::Output);
    return device == current || device == TNAudioMeterDevices::resolved(current)
        || TNAudioMeterDevices::resolved(device) == TNAudioMeterDevices::resolved(current);
}

DevicePtr currentSystemDevice(SystemDevice kind)
{
    switch (kind) {
    case SystemDevice::Output:
        return manager()->defaultOutputDevice();
    case SystemDevice::Input:
        return manager()->defaultInputDevice();
    case SystemDevice::Effects:
        return manager()->soundEffectsDevice();
    }
    return nullptr;
}

const char* currentSystemDeviceKey(SystemDevice kind)
{
    switch (kind) {
    case SystemDevice::Output:
        return "defaultOutputDevice";
    case SystemDevice::Input:
        return "defaultInputDevice";
    case SystemDevice::Effects:
        return "soundEffectsDevice";
    }
    return "defaultOutputDevice";
}

HDXDeviceSet connectedOutputDevices(HDXDeviceManager& manager)
{
    HDXDeviceSet outputs;
    for (const auto& device : manager.connectedDevices()) {
        if (device && !device->isInput() && !device->isHidden()
            && device->deviceUID() != std::optional<std::string>(HDXStereoMixdownDeviceUID))
            outputs.insert(device);
    }
    return outputs;
}

HDXDeviceReference referenceOnDemand(const HDXDevice& device, bool onDemand)
{
    return HDXReference(device, onDemand);
}

HDXProcessReference processReference(
    const std::optional<std::string>& bundleID, const std::optional<std::string>& processName, bool hierarchal)
{
    return HDXProcessReferenceWith(bundleID, processName, hierarchal);
}

} // namespace TNAudioMeterDevices

// TNAudioMeterDevices: the meters' device questions, answered by the engine's device extensions.
#include "TNAudioMeterDevices.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDevice+TNAudioReference.h"
#include "HDXProcessReferenceWith.h"

#include "HDXProcess.h"

namespace TNAudioMeterDevices {

namespace {

// Returns an owning pointer, so a caller that writes *manager() keeps the manager alive until its
// full expression ends.
std::shared_ptr<HDXDeviceManager> manager()
{
    return HDXDeviceManager::sharedDeviceManager();
}

} // namespace

DevicePtr noRedirectDevice()
{
    // The leading :: picks the engine's global function. The unqualified name would find this
    // function again and recurse without end.
    return ::noRedirectDevice();
}

DevicePtr virtualEffectsDevice()
{
    return ::virtualEffectsDevice();
}

DevicePtr virtualDefaultOutput()
{
    return ::virtualDefaultOutput();
}

DevicePtr virtualDefaultInput()
{
    return ::virtualDefaultInput();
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
    return ::preferredMeterDevice(device);
}

DevicePtr preferredSourceDevice(const DevicePtr& device)
{
    return ::preferredSourceDevice(device);
}

bool isActive(const DevicePtr& device)
{
    return ::isActive(device);
}

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device)
{
    HDXProcessSet active;
    for (const auto& process : device.activeProcesses()) {
        // Null entries are dropped along with exempt processes, so callers can dereference what
        // they get. With an exempt A and an ordinary B active the result is {B}; with A alone it
        // is empty.
        if (process && !process->isExempt())
            active.insert(process);
    }
    return active;
}

bool isDefaultTN(const DevicePtr& device)
{
    if (!device)
        return false;
    // An input has to be the very device the system names; placeholders are not resolved on this
    // side, unlike for outputs below.
    if (device->isInput())
        return device == currentSystemDevice(SystemDevice::Input);
    DevicePtr current = currentSystemDevice(SystemDevice::Output);
    // An output matches directly, as the device behind the current one, or by standing for the
    // same device. If the current output is placeholder P for speaker S, then P passes the first
    // test, S the second, and another placeholder for S the third. The calls name their namespace
    // because a plain resolved() would also find the global one through its argument's type.
    return device == current || device == TNAudioMeterDevices::resolved(current)
        || TNAudioMeterDevices::resolved(device) == TNAudioMeterDevices::resolved(current);
}

DevicePtr currentSystemDevice(SystemDevice kind)
{
    switch (kind) {
    case SystemDevice::Output:
        return currentSystemOutput(*manager());
    case SystemDevice::Input:
        return currentSystemInput(*manager());
    case SystemDevice::Effects:
        return currentSystemEffects(*manager());
    }
    // Reached only for a value outside the enumeration, since each case above returns.
    return nullptr;
}

const char* currentSystemDeviceKey(SystemDevice kind)
{
    switch (kind) {
    case SystemDevice::Output:
        return "currentSystemOutput";
    case SystemDevice::Input:
        return "currentSystemInput";
    case SystemDevice::Effects:
        return "currentSystemEffects";
    }
    return "currentSystemOutput";
}

HDXDeviceSet connectedOutputDevices(HDXDeviceManager& manager)
{
    return ::connectedOutputDevices(manager);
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

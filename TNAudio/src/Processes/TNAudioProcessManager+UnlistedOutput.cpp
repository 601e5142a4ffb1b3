// The devices a process with unlisted output is taken to play to.
#include "TNAudioProcessManager.h"

#include <string>

#include "HDXAggregateDescription.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager.h"
#include "HDXDeviceReference.h"
#include "HDXPropertyAddress.h"

namespace {

// Accepts a device when it is a visible, physical-looking output that is running somewhere. The
// cheap flags are tested before the properties that have to be looked up.
bool isRealRunningOutput(const HDXDevice& device)
{
    if (device.isInput() || device.isHidden() || isDummyDevice(device) || device.isAggregate())
        return false;
    std::optional<std::string> uid = device.deviceUID();
    // A device without a UID matches neither test and goes on to the next check.
    if (uid == std::string(HDXStereoMixdownDeviceUID) || (uid && uid->starts_with("~:AMS2_StackedOutput:")))
        return false;
    if (auto aggregate = device.aggregateDescription(); aggregate && aggregate->isStackedDevice())
        return false;
    // A device whose state cannot be read counts as idle.
    std::optional<UInt32> running = HDXPropertyAddress::deviceIsRunningSomewhere().uint32ForObjectID(device.deviceID());
    return running && *running != 0;
}

} // namespace

// Nothing tells which device unlisted output goes to, so every running real output is a candidate.
HDXDeviceSet TNAudioProcessManager::unlistedOutputDevices()
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    HDXDeviceSet devices;
    for (const auto& device : manager->connectedDevices()) {
        if (isRealRunningOutput(*device))
            devices.insert(device);
    }
    std::string mixdown(HDXStereoMixdownDeviceUID);
    // The filter above refuses the mixdown device, so it is added here by its UID, whether it runs
    // or not.
    if (auto device = manager->deviceWithDeviceUID(&mixdown, false))
        devices.insert(device);
    return devices;
}

// TNWorkgroupDevices: the draftable test of workgroup devices.
#include "TNWorkgroupDevices.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "RLYNetworkDevice.h"

// The null test comes first because the later ones dereference the device, so
// workgroupPlayerReferenceFor() can pass on what resolved() gave it without a check.
bool isWorkgroupDraftable(const std::shared_ptr<HDXDevice>& device)
{
    return device && !device->isInput() && !device->isAggregate() && !isRLYDevice(*device)
        && !isStereoMixDownDevice(*device) && !isDummyDevice(*device) && !device->isAirPlay();
}

// HDXReference: a device's reference with an explicit on-demand flag.
#include "HDXDevice+TNAudioReference.h"

#include "platform/Foundation/Dictionary.h"

using platform::foundation::Dictionary;
using platform::foundation::Value;

// Builds a fresh attribute dictionary from the device's UID and side and the caller's on-demand
// flag on every call, so a reference keeps the values read when it was made.
HDXDeviceReference HDXReference(const HDXDevice& device, bool onDemand)
{
    Dictionary attributes;
    attributes.set(Value(HDXDeviceUIDKey), Value(device.deviceUID().value_or("")));
    attributes.set(Value(HDXDeviceInputKey), Value(device.isInput()));
    attributes.set(Value(HDXDeviceOnDemandKey), Value(onDemand));
    return HDXDeviceReference::initWithAttributes(std::move(attributes));
}

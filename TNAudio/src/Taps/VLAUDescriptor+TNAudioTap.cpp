// VLAUDescriptor+TNAudioTap: the unit policy's lists asked by uid, and for parameter-only also by vendor.
#include "VLAUDescriptor+TNAudioTap.h"

#include "TNAudioUnitPolicy.h"

bool isDummyGraphOnly(const VLAUDescriptor& descriptor)
{
    return TNAudioUnitPolicy::dummyOnly().contains(descriptor.uid());
}

bool keepDummyGraphAlive(const VLAUDescriptor& descriptor)
{
    return TNAudioUnitPolicy::keepAlive().contains(descriptor.uid());
}

bool forcedGeneric(const VLAUDescriptor& descriptor)
{
    return TNAudioUnitPolicy::forcedGeneric().contains(descriptor.uid());
}

bool parameterOnly(const VLAUDescriptor& descriptor)
{
    const auto listed = TNAudioUnitPolicy::parameterOnly();
    return listed.contains(descriptor.uid()) || listed.contains(descriptor.vendor());
}

// MWOperatingSystemSupports*: releases 14, 15, 26 and 27.
#include "MWOperatingSystem.h"

#include "platform/System/OperatingSystemVersion.h"

using platform::system::OperatingSystemVersion;

// Each check passes a major release alone and is a lower bound: on release 26 the 14, 15 and 26
// checks hold and 27 does not.
bool MWOperatingSystemSupports1400()
{
    return OperatingSystemVersion::isAtLeast(14);
}

bool MWOperatingSystemSupports1500()
{
    return OperatingSystemVersion::isAtLeast(15);
}

bool MWOperatingSystemSupports2600()
{
    return OperatingSystemVersion::isAtLeast(26);
}

bool MWOperatingSystemSupports2700()
{
    return OperatingSystemVersion::isAtLeast(27);
}

// MWOperatingSystemSupports*: whether the running system is at least a given release.
#pragma once

// From the system version platform/System reports. Any thread.
bool MWOperatingSystemSupports1400();
bool MWOperatingSystemSupports1500();
bool MWOperatingSystemSupports2600();
bool MWOperatingSystemSupports2700();

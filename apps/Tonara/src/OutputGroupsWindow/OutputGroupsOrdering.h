// OutputGroupsOrdering: the order the Output Groups window lists groups and devices in, and which output devices it
// offers as members.
#pragma once

// Both orders are the file browser's (letter case ignored, digit runs
// compared by value: "Speaker 9" before "Speaker 10") and stable: names that
// compare as equal keep the order they came in. Main thread (the filters ask
// the devices' settings).
//
//     sortDevicesByDisplayName(devices);
//     auto candidates = excludingSystemOutputOnlyAirPlay(excludingHiddenDevices(all), members);

#include <memory>
#include <set>
#include <vector>

class HDXDevice;
class TNOutputGroup;

using OutputGroupDeviceSet = std::set<std::shared_ptr<HDXDevice>>;

void sortGroupsByName(std::vector<std::shared_ptr<TNOutputGroup>>& groups);
void sortDevicesByDisplayName(std::vector<std::shared_ptr<HDXDevice>>& devices);

// Without the virtual devices of output groups.
OutputGroupDeviceSet excludingOutputGroupDevices(const OutputGroupDeviceSet& devices);
// Without the devices the user hid.
OutputGroupDeviceSet excludingHiddenDevices(const OutputGroupDeviceSet& devices);
// Without the network receivers reached only as the system output, but those in `keeping`.
OutputGroupDeviceSet excludingSystemOutputOnlyAirPlay(const OutputGroupDeviceSet& devices, const OutputGroupDeviceSet& keeping);

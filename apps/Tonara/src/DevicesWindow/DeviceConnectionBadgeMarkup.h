// DeviceConnectionBadgeMarkup: the capsule in the Audio Devices window's title bar that says whether the selected
// network output is connected, connecting or ready to connect, and the words it is read out and tipped with.
#pragma once

// The texts are of the status device, the window model's detail device
// (the selected device, or its other direction for the pane shown), read
// afresh each time; a gone device has an empty name. Main thread.
//
//     connectionBadgeToolTip(kitchen);   // "Connected to “Kitchen”"

#include <memory>
#include <string>

#include "QXMarkupNode.h"

class HDXDevice;

namespace DeviceConnectionBadgeMarkup {

// One accessibility element over the three capsules, 24 high, shown while "selectedStatusVisible".
QXMarkupNode badge();

} // namespace DeviceConnectionBadgeMarkup

// "“name” connection status".
std::string connectionBadgeTitle(const std::shared_ptr<HDXDevice>& device);
// "Connected" (also while awaiting activity), "Connecting..." or "Ready To Connect" (also with no device).
std::string connectionBadgeValue(const std::shared_ptr<HDXDevice>& device);
// "Connecting to “name”" (also while awaiting activity), "Connected to “name”" or "Connect to “name”".
std::string connectionBadgeToolTip(const std::shared_ptr<HDXDevice>& device);

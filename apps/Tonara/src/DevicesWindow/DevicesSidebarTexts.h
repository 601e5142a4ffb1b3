// DevicesSidebarTexts: what a device row of the Audio Devices window's sidebar says to VoiceOver and in its hide
// toggle's tool tip, from its row model.
#pragma once

// The row holds its device weakly; a row whose device is gone still answers,
// as an unreachable output. Main thread.
//
//     deviceRowAccessibilityValue(*row);   // "Selected, Bluetooth"
//     hideToggleToolTip(*row);             // "Hide device within Tonara, and prevent it from being set as the system input device"

#include <memory>
#include <optional>
#include <string>

class QXModelBase;
class TNQXDeviceRowModel;

// The device's display name; empty once the device is gone.
std::string deviceRowAccessibilityTitle(const TNQXDeviceRowModel& row);
// "Selected" or "Not selected", ", ", then "Connecting" while its network
// connection is being made, else "Bluetooth" or "Available" while it can be
// reached, else "Not Connected".
std::string deviceRowAccessibilityValue(const TNQXDeviceRowModel& row);
// The role word is "default" for a device of both directions, "input" for an input, "output" otherwise.
std::string hideToggleToolTip(const TNQXDeviceRowModel& row);
// What the notice that a device cannot be hidden names the row's eye toggle by: the device's reference followed by
// the hidden-device suffix, for a device row model or a face of one; none for anything else or once the device is gone.
std::optional<std::string> hiddenDeviceToggleFocusID(const std::shared_ptr<QXModelBase>& model);

// TNPreferredOrderStart: the launch's steps of the preferred device order, with what the order reads of the output groups.
#pragma once

// Main thread, once each, in the launch's order: the tracking after the
// Bluetooth scanner, the enforcement after the system-output resolver.

#include <functional>

#include "platform/Combine/AnyCancellable.h"

class TNPreferences;
enum class PriorityDeviceSheetPane;

void TNStartKnownDeviceTracking();
void TNStartDevicePriorityEnforcement();

// Until the Audio Devices window has its preferred-order sheet, its showing is
// recorded: `record` gets the pane each time the preferences start presenting
// the sheet, or move it to another pane while it is presented, once the
// change is made (on the main queue).
[[nodiscard]] platform::combine::AnyCancellable TNRecordPreferredOrderSheet(TNPreferences& preferences,
    std::function<void(PriorityDeviceSheetPane pane)> record);

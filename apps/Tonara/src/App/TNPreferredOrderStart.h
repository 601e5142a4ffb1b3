// TNPreferredOrderStart: the launch's steps of the preferred device order, with what the order reads of the output groups.
#pragma once

// Main thread, once each, in the launch's order: the tracking after the
// Bluetooth scanner, the enforcement after the system-output resolver.

void TNStartKnownDeviceTracking();
void TNStartDevicePriorityEnforcement();

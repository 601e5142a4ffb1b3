// HDXDevice+TNAudioKeys: the engine's device members under their own names, for key-value coding and observing.
#pragma once

// Adds the engine's members to every device's keys (HDXDevice::addExtensionKey):
// "isVisible", "isIgnored", "isCaptured", "syncOffset", "listeningMode",
// "preferredSubdevice", "activeSubdevices", and the read-only
// "activeProcessesWithoutExempt", "isActiveNonExempt", "isDefaultTN",
// "subdevices" and "aggregateComposition" (both announced with
// "aggregateDescription").
// Once per process, however often it is called; the engine calls it when it
// starts. Any thread.
void TNAudioRegisterDeviceKeys();

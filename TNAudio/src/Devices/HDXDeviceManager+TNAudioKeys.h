// HDXDeviceManager+TNAudioKeys: the engine's manager members under their own names, for key-value coding and observing.
#pragma once

// Adds to the manager's keys (HDXDeviceManager::addExtensionKey) the tracked
// system devices "currentSystemOutput", "currentSystemInput" and
// "currentSystemEffects" (a device written by name starts the switch, as
// the setters do; anything else is refused) and the read-only placeholders
// "virtualDefaultOutput", "virtualDefaultInput" and "virtualEffectsDevice".
// Their announcements stay those of the refresh pass and the alerts setting.
// Once per process, however often it is called; the engine calls it when it
// starts. Any thread.
void TNAudioRegisterDeviceManagerKeys();

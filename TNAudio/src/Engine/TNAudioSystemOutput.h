// TNAudioSystemOutput: the system's current output device, as the engine follows it.
#pragma once

#include <functional>
#include <memory>

class HDXDevice;
class HDXDeviceManager;

// The tracked system output of the device extensions: the placeholder
// "No Device Available" while the system has none. Any thread.
std::shared_ptr<HDXDevice> TNAudioCurrentSystemOutput(HDXDeviceManager& manager);

// Calls `changed` with the current output now and after each change the
// system-device tracking announces, on the thread that announces it (the
// main thread). Dropping the token ends it.
std::shared_ptr<void> TNAudioObserveCurrentSystemOutput(
    HDXDeviceManager& manager, std::function<void(const std::shared_ptr<HDXDevice>&)> changed);

// TNAudioSystemOutput: the system's current output device, as the engine follows it.
#pragma once

#include <functional>
#include <memory>

class HDXDevice;
class HDXDeviceManager;

// The device manager's default output device. The engine's device
// extensions would resolve placeholder devices to the device behind them;
// until they are linked in, the default output is taken as it is (nothing
// while there is none). Any thread.
std::shared_ptr<HDXDevice> TNAudioCurrentSystemOutput(HDXDeviceManager& manager);

// Calls `changed` with the current output now and after each change, on
// the thread the manager announces changes on (the main thread). Dropping
// the token ends it.
std::shared_ptr<void> TNAudioObserveCurrentSystemOutput(
    HDXDeviceManager& manager, std::function<void(const std::shared_ptr<HDXDevice>&)> changed);

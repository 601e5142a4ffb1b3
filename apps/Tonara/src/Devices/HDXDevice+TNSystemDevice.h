// HDXDevice+TNSystemDevice: making a device the system output, input or sound-effects device, whoever asks.
#pragma once

// makeSystemDevice() picks the shared selection of the device's role (an
// input's is the system input's, whatever `soundEffects` says), shows the
// device there at once and marks a network receiver or Bluetooth device that
// is not connected as activating; a task on the main actor then activates the
// device's virtual device, selects it (connecting it when needed), and calls
// `completion`. Without `notify`, the device-changed notice the switch would
// leave is dismissed 0.1 s later. A failure clears the activating mark, goes
// to the error window unless it is a cancellation, and `completion` is not
// called. Main thread, as the device's connection flags are.
//
//     makeSystemDevice(headphones, false, true, false, [] { });

#include <functional>
#include <memory>

#include "platform/Concurrency/Async.h"

class HDXDevice;

void makeSystemDevice(const std::shared_ptr<HDXDevice>& device, bool notify, bool userDriven, bool soundEffects,
    std::function<void()> completion);

// How a device's virtual device is brought up before it becomes a system
// device: the network-route framework's activation, shown, unless a test
// puts its own in place. None restores that.
using TNSystemDeviceActivation = std::function<platform::concurrency::Async<void>(std::shared_ptr<HDXDevice>)>;
void setSystemDeviceActivation(TNSystemDeviceActivation activation);

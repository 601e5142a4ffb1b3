// HDXDeviceManager+TNAudioSystemDevices: the tracked system output, input and effects devices, their setters and the alerts setting.
#pragma once

// The system devices are read from the device library's default devices,
// with a placeholder where the system names none, and kept in one
// process-wide table once the tracking starts. A refresh pass compares the
// table with the live devices and announces each change once: key-value
// will/did of "currentSystemOutput", "currentSystemInput" or
// "currentSystemEffects" on the manager, the manager's objectWillChange,
// "isDefaultTN" of the previous and the new device and "resolved" of the
// kind's placeholders, and the devices' change signals. Before the tracking
// starts the getters answer the live devices and nothing is announced.
//
// Setting a current device only starts the system's switch, on the device
// change queue; the getters follow once a refresh pass sees the new default.
// Any thread unless said otherwise.

#include <functional>
#include <memory>

#include "HDXDeviceManager+TNAudioSystemDeviceType.h"
#include "HDXDeviceManager.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Subject.h"
#include "platform/Dispatch/Queue.h"

std::shared_ptr<HDXDevice> currentSystemOutput(HDXDeviceManager& manager);
std::shared_ptr<HDXDevice> currentSystemInput(HDXDeviceManager& manager);
// The Track System Output placeholder while alerts follow the main output.
std::shared_ptr<HDXDevice> currentSystemEffects(HDXDeviceManager& manager);
void setCurrentSystemOutput(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);
void setCurrentSystemInput(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);
// The Track System Output placeholder turns alert tracking on (at once, on
// this thread) and switches the alert device to the current output; any
// other device turns it off and switches to that device.
void setCurrentSystemEffects(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);

// Synchronous writes of the system's default devices; the HAL's status, 0
// for success, "!obj" for a device without an audio object. Each attempt
// with an object empties the preferred-device caches first; a successful
// write of the output or the input consumes a pending device pick.
OSStatus setDefaultOutputDevice(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);
OSStatus setDefaultInputDevice(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);
OSStatus setDefaultSystemOutputDevice(HDXDeviceManager& manager, const std::shared_ptr<HDXDevice>& device);

// The system setting "alerts use the main output device" ("AlertsUseMainDevice"
// in "com.apple.soundpref", the current user's on this host).
bool alertsTrackingSystem(const HDXDeviceManager& manager);
// Announces "currentSystemEffects" around the write when the setting changes.
void setAlertsTrackingSystem(HDXDeviceManager& manager, bool tracking);

// Offered each default output the library reports; a device it returns
// replaces the reported one. Set once at start-up; none by default.
using TNAudioSystemOutputResolver = std::function<std::shared_ptr<HDXDevice>(const std::shared_ptr<HDXDevice>& reported)>;
void setSystemOutputResolver(TNAudioSystemOutputResolver resolver);

// Sent the new system output at each change the refresh pass sees.
platform::combine::PassthroughSubject<std::shared_ptr<HDXDevice>> systemOutputSwitching();
// The manager's will-change signal, sent by the refresh pass before each change.
platform::combine::PassthroughSubject<platform::combine::Void> objectWillChange(const HDXDeviceManager& manager);
// "com.velmora.TNAudio.deviceChangeQueue": the setters' HAL writes run on it, in order.
const std::shared_ptr<platform::dispatch::Queue>& deviceChangeQueue();

// Primes the table and refreshes it whenever the library's default devices
// change, at each wake and when this login session becomes the active one
// again; registers a sleep-safe device notifier on the main queue that sends
// each change on deviceChangePassthroughSubject(). Cancelling the token
// stops all of it; the table keeps its entries.
[[nodiscard]] platform::combine::AnyCancellable startSystemDeviceTracking(HDXDeviceManager& manager);
// The refresh pass: nothing while the system sleeps or the session is away.
void refreshCurrentSystemDevices(HDXDeviceManager& manager);

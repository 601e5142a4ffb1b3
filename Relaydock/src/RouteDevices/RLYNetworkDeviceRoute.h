// RLYNetworkDeviceRoute: what the application asks of a network receiver's device: its route, its activity waits, its monitor, its visibility.
#pragma once

#include <memory>

#include "platform/Concurrency/Async.h"

class HDXDevice;
class HDXDeviceManager;
class RLYRouteProcessConnectionManager;

// Each takes the route manager (the process's unless given), whose
// activation environment also reaches the daemon and the monitors.

// Brings the receiver's route up through the manager's establishment, as one
// connection attempt: on a failure the virtual device is removed and the
// attempt finished before the error goes on, leaving `connecting` and
// `activating` false. Main thread.
platform::concurrency::Async<void> establishAirPlayRoute(std::shared_ptr<HDXDevice> device, bool userDriven, bool visible,
    bool waitForActivity, bool allowAutomaticRetry, RLYRouteProcessConnectionManager* manager = nullptr);
// Starts the device's activity monitor off the caller's actor; its failure is thrown.
platform::concurrency::Async<void> startAcitivityMonitor(std::shared_ptr<HDXDevice> device,
    RLYRouteProcessConnectionManager* manager = nullptr);
// Stops the device's monitor, if it has one.
platform::concurrency::Async<void> stopAcivityMonitor(std::shared_ptr<HDXDevice> device,
    RLYRouteProcessConnectionManager* manager = nullptr);

// "Not connected" for a device the system does not list; otherwise starts
// its monitor (the activity read comes from it) and waits in the manager's
// shared wait for audio (for silence, with `waitForSilence`).
platform::concurrency::Async<void> awaitActivity(std::shared_ptr<HDXDevice> device, bool waitForSilence,
    RLYRouteProcessConnectionManager* manager = nullptr);
// Ends the device's pending wait so that its callers return normally; nothing without one. Main thread.
void endAwaitActivity(const std::shared_ptr<HDXDevice>& device, RLYRouteProcessConnectionManager* manager = nullptr);
// Returns once the device's pending wait (if any) has ended; it does not end it.
platform::concurrency::Async<void> waitForActivityGateToClose(std::shared_ptr<HDXDevice> device,
    RLYRouteProcessConnectionManager* manager = nullptr);
// Tears the device's route down; its virtual device stays.
platform::concurrency::Async<void> deactivateAirPlayRoute(std::shared_ptr<HDXDevice> device,
    RLYRouteProcessConnectionManager* manager = nullptr);

// Activates the virtual device of a route that is up again, visible only in
// the active login session and while the device is the default output or the
// sound-effects device; its failure is dropped. Main actor.
platform::concurrency::Async<void> refreshVADVisibility(std::shared_ptr<HDXDevice> device,
    std::shared_ptr<HDXDeviceManager> deviceManager, RLYRouteProcessConnectionManager* manager = nullptr);
// The same on a main-actor task nobody waits for.
void startVADVisibilityRefresh(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDeviceManager> deviceManager,
    RLYRouteProcessConnectionManager* manager = nullptr);

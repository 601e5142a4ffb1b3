// RLYRouteEventHandlers: what a running route's subscriptions do: the volume before connection, the hand-over and sync of volumes, the reconnection after a drop, the re-arm after the receiver became unreachable.
#pragma once

#include <memory>

#include "RLYRouteProcessConnectionManager.h"

#include "platform/Concurrency/Async.h"

class HDXDevice;
class RLYRouteProcessConnection;

// The handlers the manager installs when it is made.
RLYRouteProcessConnectionManager::RouteEventHandlers RLYStandardRouteEventHandlers();

// Stores the device's volume as its last one while the device is listed, its
// route is not connected and no route is being established.
void storeVolumeBeforeConnection(RLYRouteProcessConnectionManager& manager, std::shared_ptr<HDXDevice> device,
    std::shared_ptr<RLYRouteProcessConnection> connection);
// Once `sync` is on, a difference of a hundredth or more is copied: the
// device's volume base to the route device, the route device's volume to the device.
void syncRouteVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync);
void syncDeviceVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice, std::shared_ptr<bool> sync);
// Gives the route device the device's volume base (1.0 without volume
// control) at once and 49 times more 0.4 s apart, a hundredth above on odd
// steps, then turns the sync on. Main actor; runs to its end whatever happens to the route.
platform::concurrency::Async<void> handOverRouteVolume(std::shared_ptr<HDXDevice> device, std::shared_ptr<HDXDevice> routeDevice,
    std::shared_ptr<bool> sync);
// Brings a dropped route back: at once after a renderer failure or while an
// AirPlay 1 attempt runs or ended less than 3 s ago, otherwise after 2 s and
// the device's silence, waiting for its activity. A receiver that fails the
// reachability test is torn down and its virtual device removed. Main actor; never fails.
platform::concurrency::Async<void> reconnectAfterRouteDrop(RLYRouteProcessConnectionManager& manager,
    std::shared_ptr<RLYRouteProcessConnection> connection, std::shared_ptr<HDXDevice> device);
// Tears the route down, removes the virtual device and starts an attempt
// that waits for the receiver and its audio, visible as the device is default
// now; on a main-actor task nobody waits for.
void handleDeviceUnreachable(RLYRouteProcessConnectionManager& manager, std::shared_ptr<HDXDevice> device);

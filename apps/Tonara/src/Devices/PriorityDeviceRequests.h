// PriorityDeviceRequests: switching a system role to the device its preferred order wants, held off by a doubling back-off, verified afterwards and retried a few times.
#pragma once

// Every request is kept per pair of device and role (a PriorityDeviceKey with
// a device): when it was last accepted, its current back-off interval, how
// many checks it failed and its pending check. An accepted request doubles
// the interval (from the context's minimum up to its maximum), announces an
// output or input pick, asks the device to become the system device without
// a notice, and checks after the new interval whether it did; a failed check
// runs the whole pass again, at most `retryLimit` times. Once the switch took
// effect the user is told the preferred order changed the device. Main
// thread: the tables have no lock.
//
//     requestPriorityDevice(headphones, PriorityDeviceKey::Role::output, context);

#include <functional>
#include <memory>
#include <set>

#include "SystemDevicePicks.h"

class HDXDevice;
class HDXDeviceManager;
struct PriorityEnforcementContext;

// Does nothing for no target, with the role's ordering off, for an
// unreachable target or one that already is the role's device; a request
// within the pair's interval is dropped with a debug line.
void requestPriorityDevice(const std::shared_ptr<HDXDevice>& target, PriorityDeviceKey::Role role,
    const PriorityEnforcementContext& context);

// Drops the state of every pair whose device is not in `reachable`,
// cancelling its pending check, so a device that comes back starts again
// from the minimum interval.
void forgetDepartedPriorityRequests(const std::set<std::shared_ptr<HDXDevice>>& reachable);

// Whether the device already is the system device of the role: for sound
// effects the manager's current one; otherwise the engine's default that is
// the device itself or reached through the system's network route.
bool isPriorityTargetDefault(const std::shared_ptr<HDXDevice>& device, PriorityDeviceKey::Role role, HDXDeviceManager& manager);

// Announces an output or input the order switches to: always when it is the
// user's own pick of its direction, otherwise repeated only while
// shouldKeepAnnouncingPick() holds, and not at all when it does not hold now.
void announcePriorityDevicePick(const std::shared_ptr<HDXDevice>& device);

// The pending check of a request: a success clears the pair's interval and
// retry count; a failure below `retryLimit` counts and runs `rerun`.
void verifyPriorityDevice(const std::shared_ptr<HDXDevice>& device, PriorityDeviceKey::Role role,
    const std::function<bool()>& isDefault, int retryLimit, const std::shared_ptr<std::function<void()>>& rerun);

// The completion of a switch: once the device is the role's device, the
// notice that the preferred order changed it.
void postPreferredDeviceChangedNotice(const std::function<bool()>& isDefault, const std::shared_ptr<HDXDevice>& device,
    PriorityDeviceKey::Role role);

// The notice's action: the Audio Devices window on the device, with the
// preferred-order sheet on the role's pane.
void showPreferredDeviceOrder(const std::shared_ptr<HDXDevice>& device, PriorityDeviceKey::Role role);

// What the tables hold for one pair, for tests and diagnostics.
struct PriorityRequestState {
    bool requested = false;           // a date is kept
    double intervalSeconds = 0;       // 0 when none is kept
    int retryCount = 0;
    bool checkPending = false;
};
PriorityRequestState priorityRequestState(const PriorityDeviceKey& key);

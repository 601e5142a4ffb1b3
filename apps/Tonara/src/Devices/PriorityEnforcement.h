// PriorityEnforcement: keeping the system's output, input and sound-effects devices on the best device of the user's order: the start, its triggers and the pass.
#pragma once

// The start is called once by the application's launch, on the shared
// device manager. A pass runs about 100 ms after start, 100 ms after the last
// of a burst of device events, once the launch wait has ended (5.05 s), after
// every change of a system default and on a request's retry. A pass decides
// what each role should use (the user's pick of the role, else the best
// ranked device) and hands each needed switch to requestPriorityDevice(),
// which keeps its own back-off. For the first five seconds the output and
// sound-effects roles are not moved to a device while a better-ranked network
// receiver or output group, which take a moment to come up, is still missing.
//
// Main thread: the pass, the triggers' deliveries and every table it touches.
// The context's cells are shared by reference, so every copy sees the same
// values.

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "PriorityDeviceOrder.h"
#include "platform/Dispatch/Clock.h"

class HDXDeviceManager;
class TNPreferences;
struct PriorityEnforcementContext;

// How a pass asks for a switch: requestPriorityDevice() unless a test records them.
using PriorityDeviceRequest =
    std::function<void(const std::shared_ptr<HDXDevice>& target, PriorityDeviceKey::Role role, const PriorityEnforcementContext& context)>;
// How the known-device tracking hands over what came and went: updateKnownDevices() unless a test records it.
using KnownDevicesUpdate = std::function<void(const PriorityDeviceSet& added, const PriorityDeviceSet& removed)>;

struct PriorityEnforcementContext {
    using DevicePtr = std::shared_ptr<HDXDevice>;
    template<typename T>
    using Cell = std::shared_ptr<T>;

    // The system devices at the end of the previous pass.
    Cell<DevicePtr> lastSeenInput = std::make_shared<DevicePtr>();
    Cell<DevicePtr> lastSeenOutput = std::make_shared<DevicePtr>();
    Cell<DevicePtr> lastSeenEffects = std::make_shared<DevicePtr>();
    std::shared_ptr<HDXDeviceManager> deviceManager;
    // The candidates at the end of the previous pass, to find those that appeared since.
    Cell<PriorityDeviceSet> knownCandidates = std::make_shared<PriorityDeviceSet>();
    std::function<PriorityDeviceSet()> candidates;
    std::shared_ptr<TNPreferences> preferences;
    // The latest change of a system default seen, by direction (false output, true input).
    Cell<std::map<bool, platform::dispatch::TimePoint>> lastSystemChangeDates =
        std::make_shared<std::map<bool, platform::dispatch::TimePoint>>();
    // A change younger than this is still settling: the pass leaves its role alone.
    platform::dispatch::Duration settleWindow = std::chrono::milliseconds(300);
    // The back-off of a request, doubling from the first to the second.
    platform::dispatch::Duration minimumInterval = std::chrono::seconds(2);
    platform::dispatch::Duration maximumInterval = std::chrono::seconds(10);
    int retryLimit = 3;
    // Runs a pass with this context, once the start has made it.
    Cell<std::function<void()>> rerun = std::make_shared<std::function<void()>>([] { });
    platform::dispatch::TimePoint launchDeadline;
    PriorityDeviceRequest request;
};

// Once at start-up: the output groups' virtual devices asked for again, then
// the context, the triggers, the answers to the system defaults' changes and
// one pass after the launch wait.
void startDevicePriorityEnforcement(HDXDeviceManager& manager);
// The same with a context of the caller's (made by makePriorityEnforcementContext()).
void startDevicePriorityEnforcement(PriorityEnforcementContext context);
// Once at start-up: the known devices follow the connected devices, the
// network receivers and the Bluetooth devices heard advertising; each
// delivery, on the main thread, hands over the devices it brings and those
// that left its list since the delivery before.
void startKnownDeviceTracking(HDXDeviceManager& manager);
void startKnownDeviceTracking(HDXDeviceManager& manager, KnownDevicesUpdate update);
// For tests: ends every subscription of both starts and the pending launch pass, as if the process ended.
void stopDevicePriorityEnforcement();
// Runs a pass with the started context now, for a change the triggers do not see (an order saved, a switch
// turned on); nothing before the start.
void runDevicePriorityPass();

// The context of a start on `manager` now: the system devices and candidates
// as they are, the launch wait ending in five seconds and requests through
// requestPriorityDevice(). The start makes `rerun` run a pass with it.
PriorityEnforcementContext makePriorityEnforcementContext(HDXDeviceManager& manager);

// One pass.
void enforceDevicePriority(const PriorityEnforcementContext& context);

// The reachable devices the system does not hide: what a pass compares with
// the previous pass's to find the devices that appeared.
PriorityDeviceSet priorityCandidateDevices(HDXDeviceManager& manager);
// Whether the system default of the direction (false output, true input) changed within the settle window.
bool systemChangeIsRecent(const PriorityEnforcementContext& context, bool input);
// Whether the launch wait holds `target` back for the role (sound effects, else output): before the deadline, a
// network receiver or output group of the stored order (or any group) that is not a candidate yet outranks it.
bool shouldWaitForBetterDeviceAtLaunch(const std::shared_ptr<HDXDevice>& target, bool soundEffects,
    platform::dispatch::TimePoint launchDeadline, HDXDeviceManager& manager, const TNPreferences& preferences);

// PriorityDeviceOrder: the user's preferred device order per system role: the stored ranks and the candidates of each role, best first.
#pragma once

// A device's rank for a role is a number among its overrides: a greater one
// ranks higher, 0 is the lowest rank there is, and a device without one (or
// with something that is no number, or a negative one) is never a candidate
// of the role. Output and input read "TNDeviceSortPriority" (the device's own
// direction tells them apart), sound effects "TNDeviceSFXSortPriority".
// Nothing is cached: every call reads the connected devices, the network
// receivers and the overrides afresh. Main thread.
//
//     if (DevicePtr best = first(rankedOutputDevices(*manager))) ...

#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "SystemDevicePicks.h"

class HDXDevice;
class HDXDeviceManager;

using PriorityDevicePtr = std::shared_ptr<HDXDevice>;
using PriorityDeviceSet = std::set<PriorityDevicePtr>;

// "TNDeviceSortPriority" or "TNDeviceSFXSortPriority".
std::string_view sortPriorityKey(PriorityDeviceKey::Role role);
// The stored rank, -1 when there is none that is a number.
double sortPriority(const HDXDevice& device, PriorityDeviceKey::Role role);

// The manager's connected devices and the network receivers listed now, the
// unreachable ones left out.
PriorityDeviceSet reachablePriorityPool(HDXDeviceManager& manager);

// The candidates of a role ranked best first; empty when there is none.
// Devices of equal rank come in no defined order.
std::vector<PriorityDevicePtr> rankedOutputDevices(HDXDeviceManager& manager);
std::vector<PriorityDevicePtr> rankedInputDevices(HDXDeviceManager& manager);
std::vector<PriorityDevicePtr> rankedSoundEffectsDevices(HDXDeviceManager& manager);
std::vector<PriorityDevicePtr> rankedDevices(HDXDeviceManager& manager, PriorityDeviceKey::Role role);
// The same over a pool of the caller's (unreachable devices still left out).
std::vector<PriorityDevicePtr> rankedDevices(const PriorityDeviceSet& pool, PriorityDeviceKey::Role role);

// True for a device that is no output group; for a group's device, whether
// the group it belongs to has a reachable member (false when no group has it).
bool deviceGroupHasReachableMember(const PriorityDevicePtr& device);

// What the order reads of the output groups, which live above this layer: the
// application installs it at start-up; until then there are no groups.
struct TNPriorityOutputGroups {
    struct Group {
        PriorityDevicePtr device;                // The group's virtual device; none while it has none.
        std::vector<PriorityDevicePtr> members;
    };
    // The groups in list order, read under the list's lock.
    std::function<std::vector<Group>()> groups;
    // Records the daemon's process and asks every group for its virtual device again; does nothing while the
    // daemon is not connected.
    std::function<void()> refreshVirtualDevices;
};
void setPriorityOutputGroups(TNPriorityOutputGroups groups);
std::vector<TNPriorityOutputGroups::Group> priorityOutputGroups();
void refreshPriorityOutputGroupDevices();

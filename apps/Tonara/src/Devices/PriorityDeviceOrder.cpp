// PriorityDeviceOrder: the stored ranks, the ranked candidates of each role and the output groups the order reads.
#include "PriorityDeviceOrder.h"

#include <algorithm>
#include <utility>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager.h"
#include "RLYDeviceList.h"

using Role = PriorityDeviceKey::Role;

// Ranks the devices that can serve a system role, from the overrides and device state as they are
// at the time of the call. A pool of reachable devices is gathered, filtered by isCandidate and
// sorted by stored rank; the per-role functions are entry points to that one path. Output groups
// are known only through the functions installed with setPriorityOutputGroups, which is the one
// piece of state held here. Until they are installed a group's device finds no group and is not
// ranked for output or sound effects.
size_t std::hash<PriorityDeviceKey>::operator()(const PriorityDeviceKey& key) const noexcept
{
    size_t seed = std::hash<size_t>()(static_cast<size_t>(key.role));
    auto mix = [&seed](size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    // The presence flag is mixed in before the pointer, so a key without a device still hashes by
    // its role. The device counts by address, not by its contents.
    mix(key.device ? 1 : 0);
    if (key.device)
        mix(std::hash<const HDXDevice*>()(key.device.get()));
    return seed;
}

std::string_view sortPriorityKey(Role role)
{
    return rawValue(role == Role::soundEffects ? HDXDeviceCustomOverride::sfxSortPriority : HDXDeviceCustomOverride::sortPriority);
}

double sortPriority(const HDXDevice& device, Role role)
{
    const std::optional<platform::foundation::Value> stored = device.overrideForKey(sortPriorityKey(role));
    // A missing override and one of another type both give -1, which keeps them apart from 0, a
    // valid lowest rank.
    if (!stored || !stored->isNumber())
        return -1;
    return stored->doubleValue().value_or(-1);
}

PriorityDeviceSet reachablePriorityPool(HDXDeviceManager& manager)
{
    // The pool is a copy of the manager's set, so adding receivers and erasing entries leaves the
    // manager's own untouched. A receiver that is already connected under the same pointer is not
    // added twice.
    PriorityDeviceSet pool = manager.connectedDevices();
    if (std::shared_ptr<RLYDeviceList> receivers = RLYDeviceList::shared()) {
        for (const PriorityDevicePtr& receiver : receivers->availableDevices())
            pool.insert(receiver);
    }
    std::erase_if(pool, [](const PriorityDevicePtr& device) { return !device || !tnIsReachable(*device); });
    return pool;
}

namespace {

// Dereferences the device unchecked: rankedDevices tests for null before calling. Reachability is
// tested here as well because the pool may be a caller's own, not filtered by
// reachablePriorityPool.
bool isCandidate(const PriorityDevicePtr& device, Role role)
{
    if (!tnIsReachable(*device))
        return false;
    // A negative rank is no place in the order, as a missing one is.
    if (sortPriority(*device, role) < 0)
        return false;
    if (hiddenFromUI(*device))
        return false;
    switch (role) {
    case Role::input:
        return device->isInput() && !outputOnly(*device) && supportsBeingSetAsSystemDevice(*device);
    case Role::output:
        return isOutput(*device) && supportsBeingSetAsSystemDevice(*device) && deviceGroupHasReachableMember(device);
    case Role::soundEffects:
        return isOutput(*device) && supportsBeingSetAsSystemEffectsDevice(*device) && deviceGroupHasReachableMember(device);
    }
    return false;
}

TNPriorityOutputGroups& installedGroups()
{
    // Created on first use and deliberately not deleted, so it can still be read while other
    // statics are destroyed at exit.
    static auto* const groups = new TNPriorityOutputGroups();
    return *groups;
}

} // namespace

std::vector<PriorityDevicePtr> rankedDevices(const PriorityDeviceSet& pool, Role role)
{
    std::vector<std::pair<double, PriorityDevicePtr>> ranked;
    for (const PriorityDevicePtr& device : pool) {
        // The rank is read once for the sort and kept beside the device, so the comparator works
        // on fixed numbers instead of reading overrides again during the sort. Ranks 2, 0, 3 and
        // -1 give the order 3, 2, 0, with the last one filtered out.
        if (device && isCandidate(device, role))
            ranked.emplace_back(sortPriority(*device, role), device);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PriorityDevicePtr> devices;
    devices.reserve(ranked.size());
    for (auto& [priority, device] : ranked)
        devices.push_back(std::move(device));
    return devices;
}

std::vector<PriorityDevicePtr> rankedDevices(HDXDeviceManager& manager, Role role)
{
    return rankedDevices(reachablePriorityPool(manager), role);
}

std::vector<PriorityDevicePtr> rankedOutputDevices(HDXDeviceManager& manager)
{
    return rankedDevices(manager, Role::output);
}

std::vector<PriorityDevicePtr> rankedInputDevices(HDXDeviceManager& manager)
{
    return rankedDevices(manager, Role::input);
}

std::vector<PriorityDevicePtr> rankedSoundEffectsDevices(HDXDeviceManager& manager)
{
    return rankedDevices(manager, Role::soundEffects);
}

bool deviceGroupHasReachableMember(const PriorityDevicePtr& device)
{
    // Null also answers true, so the callers' own null checks decide about it.
    if (!device || !isDeviceGroup(*device))
        return true;
    // The groups come copied out of the list's lock: the members' reachability is read without it.
    for (const TNPriorityOutputGroups::Group& group : priorityOutputGroups()) {
        if (group.device != device)
            continue;
        // The first group with this device settles the answer; one with no members gives false, as
        // any_of does on an empty range.
        return std::any_of(group.members.begin(), group.members.end(),
            [](const PriorityDevicePtr& member) { return member && tnIsReachable(*member); });
    }
    return false;
}

void setPriorityOutputGroups(TNPriorityOutputGroups groups)
{
    // Replaces both functions together; passing a default-constructed value returns to having no
    // groups.
    installedGroups() = std::move(groups);
}

std::vector<TNPriorityOutputGroups::Group> priorityOutputGroups()
{
    const auto& groups = installedGroups().groups;
    // Calling an empty std::function throws, so the state before installation is answered with an
    // empty list.
    return groups ? groups() : std::vector<TNPriorityOutputGroups::Group>();
}

void refreshPriorityOutputGroupDevices()
{
    if (const auto& refresh = installedGroups().refreshVirtualDevices)
        refresh();
}

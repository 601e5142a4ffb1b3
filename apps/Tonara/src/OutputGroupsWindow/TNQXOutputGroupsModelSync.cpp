// TNQXOutputGroupsModel: the device rows of the displayed group: the candidates, their order and the cached rows.
#include "TNQXOutputGroupsModel.h"

#include <algorithm>
#include <set>

#include "DeviceList.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "OutputGroupsOrdering.h"
#include "RLYDeviceList.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupList.h"
#include "TNQXOutputGroupDeviceModel.h"
#include "TNQXSymbolBrowserModel.h"

namespace {

using DevicePtr = std::shared_ptr<HDXDevice>;

// Builds the device rows of the displayed group in one pass of syncGroupDevices(): it gathers
// members and other output devices, filters and sorts them by name, then picks an order and maps
// each device to a cached row. The order depends on the previous pass, remembered in
// m_displayedDevices and m_displayedGroupUUID: the same group keeps its places, anything else
// lists members first. Both fields are therefore read before they are overwritten, and observers
// are told last.
bool contains(const std::vector<DevicePtr>& devices, const DevicePtr& device)
{
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// Rows the user is looking at stay where they are: a member that arrives goes right after the last member, any
// other device at the end.
std::vector<DevicePtr> keepingOrder(const std::vector<DevicePtr>& displayed, const std::vector<DevicePtr>& shown,
    const OutputGroupDeviceSet& members)
{
    // Example: with A (member), B, C displayed and A, C, D (member), E shown, B drops out, D goes
    // in after A and E is appended, giving A, D, C, E.
    std::vector<DevicePtr> ordered;
    for (const DevicePtr& device : displayed) {
        if (contains(shown, device))
            ordered.push_back(device);
    }
    // Stays 0 when no displayed member is left, so arriving members then go to the top. A
    // displayed device whose membership changed keeps its place and only moves this insertion
    // point.
    size_t insertion = 0;
    for (size_t index = 0; index < ordered.size(); ++index) {
        if (members.contains(ordered[index]))
            insertion = index + 1;
    }
    std::vector<DevicePtr> addedMembers;
    std::vector<DevicePtr> addedOthers;
    for (const DevicePtr& device : shown) {
        if (contains(displayed, device))
            continue;
        (members.contains(device) ? addedMembers : addedOthers).push_back(device);
    }
    ordered.insert(ordered.begin() + std::ptrdiff_t(insertion), addedMembers.begin(), addedMembers.end());
    ordered.insert(ordered.end(), addedOthers.begin(), addedOthers.end());
    return ordered;
}

std::vector<DevicePtr> membersFirst(const std::vector<DevicePtr>& shown, const OutputGroupDeviceSet& members)
{
    // Two copying passes keep the relative order inside each half, so both stay sorted by name as
    // they came in.
    std::vector<DevicePtr> ordered;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(ordered), [&](const DevicePtr& d) { return members.contains(d); });
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(ordered), [&](const DevicePtr& d) { return !members.contains(d); });
    return ordered;
}

} // namespace

void TNQXOutputGroupsModel::syncSymbolBrowser(const GroupPtr& group)
{
    if (!group) {
        m_symbolBrowser->selectSymbol(std::nullopt);
        return;
    }
    // A group without a device, or a device without a symbol of its own, falls back to
    // kDefaultIconName.
    const std::optional<std::string> defaultSymbol = group->device() ? defaultSymbolName(*group->device()) : std::nullopt;
    m_symbolBrowser->setDefaultSymbol(defaultSymbol.value_or(kDefaultIconName));
    m_symbolBrowser->selectSymbol(selectedGroupIconValue());
}

void TNQXOutputGroupsModel::syncGroupDevices(bool force)
{
    ++m_syncCount;
    const GroupPtr group = selectedGroup();
    followDisplayedGroup(group);
    syncSymbolBrowser(group);

    OutputGroupDeviceSet members;
    if (group)
        members.insert(group->devices().begin(), group->devices().end());
    // Being a set, it gives a device that is both a member and a displayed output only one row.
    OutputGroupDeviceSet all = members;
    for (const DevicePtr& device : DeviceList::systemOutput()->displayDevices(true, false, true, {}, {}))
        all.insert(device);
    const OutputGroupDeviceSet candidates
        = excludingSystemOutputOnlyAirPlay(excludingHiddenDevices(excludingOutputGroupDevices(all)), members);
    std::vector<DevicePtr> shown;
    for (const DevicePtr& device : candidates) {
        // Members stay listed even while unreachable; any other device must be reachable or
        // awaiting its connection.
        if (members.contains(device) || tnIsReachable(*device) || awaitingConnection(*device))
            shown.push_back(device);
    }
    // The set's order is the pointers'; the name sort must not depend on it for equal names, so start from the
    // order the devices were last shown in.
    std::stable_sort(shown.begin(), shown.end(), [this](const DevicePtr& a, const DevicePtr& b) {
        // A device not displayed before gets the list's size as its index. With A and B displayed,
        // a new C gets 2 and sorts behind both; several new ones compare equal and keep their
        // relative order.
        const auto indexOf = [this](const DevicePtr& device) {
            return size_t(std::find(m_displayedDevices.begin(), m_displayedDevices.end(), device) - m_displayedDevices.begin());
        };
        return indexOf(a) < indexOf(b);
    });
    sortDevicesByDisplayName(shown);

    const std::optional<std::string> uuid = group ? std::optional<std::string>(group->uuid()) : std::nullopt;
    // Two absent groups compare equal too, so passing from no group to no group counts as the same
    // display.
    const bool sameGroup = uuid == m_displayedGroupUUID;
    const std::vector<DevicePtr> ordered
        = !force && !m_displayedDevices.empty() && sameGroup ? keepingOrder(m_displayedDevices, shown, members)
                                                             : membersFirst(shown, members);
    m_animatesItemChange = sameGroup;
    m_displayedDevices = ordered;
    m_displayedGroupUUID = uuid;

    std::vector<std::shared_ptr<TNQXOutputGroupDeviceModel>> rows;
    for (const DevicePtr& device : ordered) {
        const std::string key = device->reference().string();
        // operator[] makes an empty slot for a new key, and the reference lets the next lines fill
        // it in place. Entries are not erased here, so a device that leaves and returns gets its
        // old row object back.
        std::shared_ptr<TNQXOutputGroupDeviceModel>& row = m_deviceRowsByID[key];
        if (!row)
            row = TNQXOutputGroupDeviceModel::create(group ? group : TNOutputGroup::none(), device);
        // A row first made without a group starts on TNOutputGroup::none() and is handed the real
        // group here once one is selected.
        if (group)
            row->syncFrom(group, device);
        rows.push_back(row);
    }
    m_deviceItems = std::move(rows);
    modelChanged();
}

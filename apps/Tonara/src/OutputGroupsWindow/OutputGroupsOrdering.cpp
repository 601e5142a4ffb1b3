// OutputGroupsOrdering: the stable name sorts and the three member filters.
#include "OutputGroupsOrdering.h"

#include <algorithm>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "LocalizedStandardCompare.h"
#include "RLYNetworkDevice.h"
#include "TNOutputGroup.h"

namespace {

// Orders groups and devices by name and narrows device sets for the member list. The sorts work in
// place on the caller's vector, while the filters leave their input alone and return a new set
// sharing the same devices. The filters dereference each pointer, so a set must hold no null.
template<typename Test>
OutputGroupDeviceSet keeping(const OutputGroupDeviceSet& devices, Test test)
{
    OutputGroupDeviceSet kept;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        if (test(*device))
            kept.insert(device);
    }
    return kept;
}

} // namespace

void sortGroupsByName(std::vector<std::shared_ptr<TNOutputGroup>>& groups)
{
    // Names that compare equal keep their incoming order. The test must stay strictly below 0,
    // because std::stable_sort requires that equal elements are never ordered before each other.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompareIgnoringCase(a->name(), b->name()) < 0;
    });
}

void sortDevicesByDisplayName(std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        return localizedStandardCompareIgnoringCase(a->displayName(), b->displayName()) < 0;
    });
}

OutputGroupDeviceSet excludingOutputGroupDevices(const OutputGroupDeviceSet& devices)
{
    return keeping(devices, [](const HDXDevice& device) { return !isDeviceGroup(device); });
}

OutputGroupDeviceSet excludingHiddenDevices(const OutputGroupDeviceSet& devices)
{
    return keeping(devices, [](const HDXDevice& device) { return !hiddenFromUI(device); });
}

OutputGroupDeviceSet excludingSystemOutputOnlyAirPlay(const OutputGroupDeviceSet& devices, const OutputGroupDeviceSet& kept)
{
    OutputGroupDeviceSet passing;
    for (const std::shared_ptr<HDXDevice>& device : devices) {
        // A device in kept passes whatever its kind, but one found only in kept is not added, so
        // the result is always a subset of devices. The lookup needs the shared pointer, which
        // keeping() does not hand to its test.
        if (kept.contains(device) || !isSystemOutputOnlyAirPlay(*device))
            passing.insert(device);
    }
    return passing;
}

// OrderingRules: the shared orders of the application's lists of devices and applications.
#pragma once

// Every order is stable: elements the rules cannot tell apart keep their
// order in the input, and no element is changed, dropped or repeated.
// Device names compare as the file browser orders them, numbers by value
// (localizedStandardCompare). Main thread, as the lists are; the functions
// keep no state.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HDXDevice.h"
#include "MWApplicationReference.h"

// What the display order reads of one device.
struct DisplayOrderKey {
    bool isPlaceholder = false;
    bool isOutput = false;
    bool isNetworkReceiver = false;
    std::string displayName;
    uint32_t deviceID = 0;
};

// Placeholders first, then outputs before inputs, then devices that are not
// network receivers before those that are, then by name; devices of the same
// name by identifier. Names that differ yet compare alike keep the order in
// which each first appears. Answers the positions of `keys` in that order.
std::vector<size_t> displayOrder(const std::vector<DisplayOrderKey>& keys);

std::vector<std::shared_ptr<HDXDevice>> sortedDevicesForDisplay(const std::vector<std::shared_ptr<HDXDevice>>& devices);

// By the name each application is shown under; a missing reference is named "".
std::vector<std::shared_ptr<MWApplicationReference>> sortedByDisplayName(
    const std::vector<std::shared_ptr<MWApplicationReference>>& applications);

// The elements in `members` first; otherwise as they came.
template <typename T>
std::vector<std::shared_ptr<T>> sortedMembersFirst(
    const std::vector<std::shared_ptr<T>>& elements, const std::set<std::shared_ptr<T>>& members)
{
    std::vector<std::shared_ptr<T>> sorted = elements;
    std::stable_partition(sorted.begin(), sorted.end(), [&](const auto& element) { return members.contains(element); });
    return sorted;
}

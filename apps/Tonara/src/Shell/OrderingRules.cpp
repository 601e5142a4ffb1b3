// OrderingRules: stable sorts over positions, with the devices' rules spelled out one by one.
#include "OrderingRules.h"

#include <map>
#include <numeric>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "LocalizedStandardCompare.h"
#include "MWApplicationReference+Display.h"
#include "RLYNetworkDevice.h"

namespace {

template <typename T>
std::vector<T> inOrder(const std::vector<T>& elements, const std::vector<size_t>& order)
{
    std::vector<T> sorted;
    sorted.reserve(order.size());
    for (size_t position : order)
        sorted.push_back(elements[position]);
    return sorted;
}

} // namespace

std::vector<size_t> displayOrder(const std::vector<DisplayOrderKey>& keys)
{
    // "Equal names by identifier, names alike by position" alone is no order:
    // "1" (id 5), "01" (id 3) and "1" (id 1) would go round in a circle. Each
    // name keeps the place of its first appearance among the names alike, and
    // the devices of one name go by identifier within it.
    std::map<std::string, size_t, std::less<>> firstAppearance;
    std::vector<size_t> nameRank(keys.size());
    for (size_t position = 0; position < keys.size(); ++position)
        nameRank[position] = firstAppearance.try_emplace(keys[position].displayName, position).first->second;

    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t {0});
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
        const DisplayOrderKey& a = keys[left];
        const DisplayOrderKey& b = keys[right];
        if (a.isPlaceholder != b.isPlaceholder)
            return a.isPlaceholder;
        if (a.isOutput != b.isOutput)
            return a.isOutput;
        if (a.isNetworkReceiver != b.isNetworkReceiver)
            return !a.isNetworkReceiver;
        if (a.displayName != b.displayName) {
            if (const auto names = localizedStandardCompare(a.displayName, b.displayName); names != 0)
                return names < 0;
            return nameRank[left] < nameRank[right];
        }
        return a.deviceID < b.deviceID;
    });
    return order;
}

std::vector<std::shared_ptr<HDXDevice>> sortedDevicesForDisplay(const std::vector<std::shared_ptr<HDXDevice>>& devices)
{
    std::vector<DisplayOrderKey> keys;
    keys.reserve(devices.size());
    for (const auto& device : devices) {
        if (!device) {
            keys.push_back({});
            continue;
        }
        keys.push_back({isDummyDevice(*device), isOutput(*device), isRLYDevice(*device), device->displayName(),
            device->deviceID()});
    }
    return inOrder(devices, displayOrder(keys));
}

std::vector<std::shared_ptr<MWApplicationReference>> sortedByDisplayName(
    const std::vector<std::shared_ptr<MWApplicationReference>>& applications)
{
    std::vector<std::string> names;
    names.reserve(applications.size());
    for (const auto& application : applications)
        names.push_back(application ? tnDisplayName(*application) : std::string());
    std::vector<size_t> order(applications.size());
    std::iota(order.begin(), order.end(), size_t {0});
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return localizedStandardCompare(names[a], names[b]) < 0; });
    return inOrder(applications, order);
}

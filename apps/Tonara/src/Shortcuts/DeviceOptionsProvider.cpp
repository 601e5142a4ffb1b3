// DeviceOptionsProvider: the two device pickers, their sections and the placeholders each list offers.
#include "DeviceOptionsProvider.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceList.h"
#include "DeviceScans.h"
#include "DeviceSelectionController.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "ModelConversions.h"
#include "OrderingRules.h"
#include "RLYNetworkDevice.h"
#include "platform/Concurrency/Actor.h"

using platform::appintents::IntentItemCollection;
using platform::appintents::IntentItemSection;
using platform::concurrency::Async;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// The section, when it has items, built on the main actor one device after another.
Async<void> addSection(IntentItemCollection<DeviceAppEntity>& collection, std::string title, std::vector<DevicePtr> devices)
{
    // `collection` is a reference held across this wait, so a caller has to await the call while
    // its collection is still alive, as the calls below do.
    std::vector<DeviceAppEntity> items = co_await entities(std::move(devices));
    if (!items.empty())
        collection.sections.push_back(IntentItemSection<DeviceAppEntity> {std::move(title), std::move(items)});
}

} // namespace

Async<IntentItemCollection<DeviceAppEntity>> DeviceOptionsProvider::results() const
{
    // Not a coroutine itself: the filter is copied into the static function's parameter, so the
    // returned task doesn't depend on this provider staying alive.
    return listFiltered(filter);
}

Async<IntentItemCollection<DeviceAppEntity>> DeviceOptionsProvider::listFiltered(std::function<bool(const HDXDevice&)> filter)
{
    // The hop follows the scans so that the lists below are read on the main actor, wherever that
    // wait resumes.
    co_await performDeviceScans();
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    IntentItemCollection<DeviceAppEntity> collection;
    // Network receivers are offered among the outputs only.
    struct Listing {
        const char* title;
        std::shared_ptr<DeviceList> list;
        bool showAirPlay;
    };
    // The array order is the section order. `showAirPlay` differs per row, which is how receivers
    // stay out of the inputs.
    const Listing listings[] = {{"Inputs", DeviceList::systemInput(), false}, {"Outputs", DeviceList::systemOutput(), true}};
    for (const Listing& listing : listings) {
        std::vector<DevicePtr> kept;
        // A null entry is dropped before the filter sees it, since the filter takes a reference.
        // The filter has to hold a callable: calling an empty std::function throws.
        for (const DevicePtr& device : listing.list->displayDevices(listing.showAirPlay, false, true, {}, {})) {
            if (device && filter(*device))
                kept.push_back(device);
        }
        co_await addSection(collection, listing.title, std::move(kept));
    }
    co_return collection;
}

Async<IntentItemCollection<DeviceAppEntity>> deviceSelectionOptions(std::shared_ptr<DeviceSelectionController> selection)
{
    co_await performDeviceScans();
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
    // The coroutine's own `selection` pointer keeps the controller alive for as long as `list` is
    // in use.
    const std::shared_ptr<DeviceList>& list = selection->deviceList();
    std::vector<DevicePtr> shown = list->displayDevices(true, false, true, {}, {});
    // The set removes duplicates, so a placeholder that is already shown isn't offered twice. It
    // orders by pointer, which loses the display order; each section is therefore sorted again
    // below.
    std::set<DevicePtr> offered(shown.begin(), shown.end());
    if (list == DeviceList::applications())
        offered.insert(noRedirectDevice());
    else if (list == DeviceList::systemEffects())
        offered.insert(trackSystemEffectsDevice());
    // This comes after the placeholders are inserted, because one of them may be null too, and
    // before the loop, which dereferences every entry.
    offered.erase(nullptr);

    std::vector<DevicePtr> inputs, outputs, groups, network;
    const bool inputList = list->inputList();
    for (const DevicePtr& device : offered) {
        const bool group = isDeviceGroup(*device);
        const bool receiver = isRLYDevice(*device);
        // For a list of inputs the other three sections stay empty: groups and receivers are
        // dropped here rather than moved elsewhere.
        if (inputList) {
            if (device->isInput() && !group && !receiver)
                inputs.push_back(device);
            continue;
        }
        if (!device->isInput() && !group && !receiver)
            outputs.push_back(device);
        // The last two tests are independent, so a device that is both a group and a receiver
        // appears in both sections. In an output list, an input that is neither appears in none.
        if (group)
            groups.push_back(device);
        if (receiver)
            network.push_back(device);
    }
    IntentItemCollection<DeviceAppEntity> collection;
    // The calls are awaited one by one, which fixes the order of the sections; an empty one simply
    // adds nothing.
    co_await addSection(collection, "Inputs", sortedDevicesForDisplay(inputs));
    co_await addSection(collection, "Outputs", sortedDevicesForDisplay(outputs));
    co_await addSection(collection, "AirPlay Outputs", sortedDevicesForDisplay(network));
    co_await addSection(collection, "Output Group", sortedDevicesForDisplay(groups));
    co_return collection;
}

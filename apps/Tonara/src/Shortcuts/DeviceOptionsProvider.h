// DeviceOptionsProvider and deviceSelectionOptions: the device pickers of the actions, in titled sections, after
// both device scans.
#pragma once

// Main actor. DeviceOptionsProvider offers the system input's devices under
// "Inputs" and the system output's (network receivers included) under
// "Outputs", each kept only where the action's filter holds; a section
// without devices is left out. deviceSelectionOptions() offers what one
// selection can take, grouped as the device menus group it: "Inputs",
// "Outputs", "AirPlay Outputs", "Output Group", always in that order and
// each in display order; the applications' list adds its "No Redirect"
// placeholder, the sound-effects list its "Track System Output" one.
//
//     DeviceOptionsProvider provider {[](const HDXDevice& device) { return device.isConnected(); }};
//     IntentItemCollection<DeviceAppEntity> options = co_await provider.results();

#include <functional>
#include <memory>

#include "DeviceAppEntity.h"
#include "platform/AppIntents/IntentItemCollection.h"
#include "platform/Concurrency/Async.h"

class DeviceSelectionController;
class HDXDevice;

struct DeviceOptionsProvider {
    std::function<bool(const HDXDevice&)> filter = [](const HDXDevice&) { return true; };

    platform::concurrency::Async<platform::appintents::IntentItemCollection<DeviceAppEntity>> results() const;

private:
    static platform::concurrency::Async<platform::appintents::IntentItemCollection<DeviceAppEntity>> listFiltered(
        std::function<bool(const HDXDevice&)> filter);
};

platform::concurrency::Async<platform::appintents::IntentItemCollection<DeviceAppEntity>> deviceSelectionOptions(
    std::shared_ptr<DeviceSelectionController> selection);

// TNPreferredOrderAnswers: what the device layer asks of the preferred device order: the input it wants, its ranked inputs, the latest system input and a device's replacement.
#pragma once

// The preferred order installs its answers once it runs; until then (and for
// any answer left empty) there is no wanted input, no ranked input, no
// latest system input and no replacement. Main thread, where the order keeps
// its state.

#include <functional>
#include <memory>
#include <vector>

class HDXDevice;

struct TNPreferredOrderAnswers {
    using DevicePtr = std::shared_ptr<HDXDevice>;
    // The input the order's latest pass chose for the input role.
    std::function<DevicePtr()> wantedPriorityInput;
    // The inputs that may be the system input, in the user's order.
    std::function<std::vector<DevicePtr>()> priorityOrderedInputCandidates;
    // The latest system input that was neither the placeholder input nor an output-only Bluetooth input.
    std::function<DevicePtr()> lastSystemInput;
    // The best other device of the same direction when `device` must not be used.
    std::function<DevicePtr(const DevicePtr& device, bool forSoundEffects)> replacementDevice;
};

void setPreferredOrderAnswers(TNPreferredOrderAnswers answers);

std::shared_ptr<HDXDevice> wantedPriorityInput();
std::vector<std::shared_ptr<HDXDevice>> priorityOrderedInputCandidates();
std::shared_ptr<HDXDevice> lastSystemInput();
std::shared_ptr<HDXDevice> replacementDevice(const std::shared_ptr<HDXDevice>& device, bool forSoundEffects);

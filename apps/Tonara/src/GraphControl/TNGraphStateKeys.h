// StateKeys: the meter and player keys of a controller's current graph, by which its running state is read back.
#pragma once

#include <optional>
#include <string>

#include "TNMeterTargets.h"

struct StateKeys {
    TNMeterTargets meterTargets;
    std::optional<TNMeterAddress> sourceActiveAddress;  // per-device graphs only
    std::optional<std::string> passthroughPlayerUID;    // per-device graphs only
    bool operator==(const StateKeys&) const = default;
};

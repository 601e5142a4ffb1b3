// TNAudioMeterConfig: what one level meter listens to, which processes it hears and when it meters at all.
#pragma once

#include "TNMeterActivationStrategy.h"

#include "HDXDevice.h"
#include "HDXProcessReference.h"

#include <optional>
#include <string>
#include <vector>

// A value. Devices may include placeholders, which stand for whichever device
// plays their role when the meter decides. Equality is memberwise: devices
// by identity, processes in order.
struct TNAudioMeterConfig {
    // The daemon meter's variety ("application", "system"); none keeps the
    // daemon configuration's own. "application" also lays the channels from
    // the third on out as the device's layout lists them.
    std::optional<std::string> variety;
    HDXDeviceSet devices;
    std::vector<HDXProcessReference> processes;
    // False: only `processes` are heard. True: everyone else is.
    bool isExclusive = false;
    TNMeterActivationStrategy activationStrategy = TNMeterActivationStrategy::disabled;
    // Carried by the device references of the daemon meter's sources.
    bool onDemand = true;

    TNAudioMeterConfig() = default;
    // onDemand starts true; there is no argument for it.
    TNAudioMeterConfig(std::optional<std::string> variety, HDXDeviceSet devices, std::vector<HDXProcessReference> processes,
        bool isExclusive, TNMeterActivationStrategy activationStrategy);

    // The alert sounds: system variety, the effects placeholder, the system
    // sound server (hierarchical), alwaysActive. Equal on every call, since
    // the process reference is the shared one.
    static TNAudioMeterConfig systemSoundEffects();

    bool operator==(const TNAudioMeterConfig&) const = default;
};

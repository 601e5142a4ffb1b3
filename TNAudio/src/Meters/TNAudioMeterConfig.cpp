// TNAudioMeterConfig: the memberwise initialiser and the alert-sound configuration.
#include "TNAudioMeterConfig.h"

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcessReferenceWith.h"

#include "HDXMeterConfig.h"

// Builds meter configurations as plain values: a constructor that moves its arguments into place
// and leaves onDemand at its default, and a ready-made configuration for alert sounds.
TNAudioMeterConfig::TNAudioMeterConfig(std::optional<std::string> variety, HDXDeviceSet devices,
    std::vector<HDXProcessReference> processes, bool isExclusive, TNMeterActivationStrategy activationStrategy)
    : variety(std::move(variety))
    , devices(std::move(devices))
    , processes(std::move(processes))
    , isExclusive(isExclusive)
    , activationStrategy(activationStrategy)
{
}

TNAudioMeterConfig TNAudioMeterConfig::systemSoundEffects()
{
    HDXDeviceSet devices;
    // With no effects placeholder the set stays empty instead of holding a null device, which
    // would otherwise count as an element.
    if (auto effects = virtualEffectsDevice())
        devices.insert(effects);
    return TNAudioMeterConfig(std::string(HDXMeterVarietySystem), std::move(devices),
        {HDXProcessReferenceWith(std::nullopt, std::string("systemsoundserverd"), true)}, false,
        TNMeterActivationStrategy::alwaysActive);
}

// TNMeterActivationStrategy: raw values and the strategy that applies on a device.
#include "TNMeterActivationStrategy.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"

// Converts strategies to and from their text, and narrows a configured strategy to the one that
// applies on a given device. The text lives only in rawValue(); the reverse lookup compares
// against it, so a new case needs its text here and a place in TNMeterActivationStrategyAllCases
// to be found again.
std::string_view rawValue(TNMeterActivationStrategy strategy)
{
    switch (strategy) {
    case TNMeterActivationStrategy::disabled:
        return "disabled";
    case TNMeterActivationStrategy::passive:
        return "passive";
    case TNMeterActivationStrategy::alwaysActive:
        return "alwaysActive";
    case TNMeterActivationStrategy::enforcedActive:
        return "enforcedActive";
    }
    return "disabled";
}

std::optional<TNMeterActivationStrategy> TNMeterActivationStrategyFromRawValue(std::string_view text)
{
    for (TNMeterActivationStrategy strategy : TNMeterActivationStrategyAllCases) {
        if (rawValue(strategy) == text)
            return strategy;
    }
    return std::nullopt;
}

TNMeterActivationStrategy effectiveActivationStrategy(TNMeterActivationStrategy strategy, const std::shared_ptr<HDXDevice>& device)
{
    switch (strategy) {
    case TNMeterActivationStrategy::disabled:
    case TNMeterActivationStrategy::passive:
        return strategy;
    case TNMeterActivationStrategy::enforcedActive:
        // Decided without looking at the device, so inputs that need passive metering are no
        // exception here.
        return TNMeterActivationStrategy::alwaysActive;
    case TNMeterActivationStrategy::alwaysActive:
        break;
    }
    // Placeholders are resolved first, because the passive requirement belongs to the device
    // behind them. For a placeholder that stands for a Bluetooth input, alwaysActive becomes
    // passive; when nothing is behind the device, it stays alwaysActive.
    auto real = resolved(device);
    return real && requiresPassiveMetering(*real) ? TNMeterActivationStrategy::passive
                                                                       : TNMeterActivationStrategy::alwaysActive;
}

bool isEffectivelyAlwaysActive(TNMeterActivationStrategy strategy, const std::shared_ptr<HDXDevice>& device)
{
    return effectiveActivationStrategy(strategy, device) == TNMeterActivationStrategy::alwaysActive;
}

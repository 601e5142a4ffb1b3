// TNMeterActivationStrategy: under which conditions a level meter meters a device.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

class HDXDevice;

// Declaration order is the order of allCases(); the raw value is the case's
// name. Any thread.
enum class TNMeterActivationStrategy {
    // Never meters; a meter of this strategy starts disabled.
    disabled,
    // Meters a device while non-exempt processes play on it, or while a meter
    // that is effectively alwaysActive on it is registered.
    passive,
    // Meters inputs, the current system devices and active devices without
    // waiting for activity, except inputs that must be metered passively.
    alwaysActive,
    // alwaysActive with no exception.
    enforcedActive,
};

inline constexpr std::array<TNMeterActivationStrategy, 4> TNMeterActivationStrategyAllCases = {
    TNMeterActivationStrategy::disabled,
    TNMeterActivationStrategy::passive,
    TNMeterActivationStrategy::alwaysActive,
    TNMeterActivationStrategy::enforcedActive,
};

std::string_view rawValue(TNMeterActivationStrategy strategy);
// The same text: strategies are identified by their raw value.
inline std::string_view id(TNMeterActivationStrategy strategy) { return rawValue(strategy); }
// The case whose raw value is exactly `rawValue` (case-sensitive); nothing otherwise.
std::optional<TNMeterActivationStrategy> TNMeterActivationStrategyFromRawValue(std::string_view rawValue);

// The strategy that applies on `device`: enforcedActive acts as alwaysActive,
// and alwaysActive as passive where the device behind `device` must be
// metered passively. Never enforcedActive.
TNMeterActivationStrategy effectiveActivationStrategy(TNMeterActivationStrategy strategy, const std::shared_ptr<HDXDevice>& device);
// Whether `strategy` is effectively alwaysActive on `device`.
bool isEffectivelyAlwaysActive(TNMeterActivationStrategy strategy, const std::shared_ptr<HDXDevice>& device);

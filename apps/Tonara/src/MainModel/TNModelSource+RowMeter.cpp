// TNModelSource+RowMeter: the strategy resolved for the selected device, as the meter uses it.
#include "TNModelSource+RowMeter.h"

#include "TNAudioTapActivityTracker.h"
#include "TNMeterActivationStrategy.h"
#include "TNModelSource.h"
#include "TNModelSourceLatency.h"

namespace {

// A sum of exactly this shows no warning.
constexpr double kLatencyWarningThreshold = 0.1;

// Both the strategy text and the drawing rule resolve through here, so they agree on the device's
// effect. Without a device selection the strategy is resolved against a null device.
TNMeterActivationStrategy effectiveStrategy(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return effectiveActivationStrategy(source.meterActivationStrategy(), selection ? selection->selectedDevice() : nullptr);
}

} // namespace

std::string meterStrategy(const TNModelSource& source)
{
    switch (effectiveStrategy(source)) {
    case TNMeterActivationStrategy::disabled:
        return "Disabled";
    case TNMeterActivationStrategy::passive:
        return "Passive";
    case TNMeterActivationStrategy::alwaysActive:
    // An enforced strategy reads the same as a chosen one, so the row does not show that it was
    // enforced.
    case TNMeterActivationStrategy::enforcedActive:
        return "Active";
    }
    return "Active";
}

std::string meterStrategySummary(const TNModelSource& source)
{
    return meterStrategy(source);
}

bool meterDrawDisabled(const TNModelSource& source)
{
    // The source's own choice is tested before the device is considered: a meter set to disabled
    // stays undrawn whatever the strategy resolves to.
    if (source.meterActivationStrategy() == TNMeterActivationStrategy::disabled)
        return true;
    // A source without a tap activity tracker counts as inactive, so its passive meter is not
    // drawn.
    return meterDrawDisabledRule(effectiveStrategy(source), source.tapActivity() && source.tapActivity()->isActive());
}

bool meterDrawDisabledRule(TNMeterActivationStrategy strategy, bool tapActive)
{
    switch (strategy) {
    case TNMeterActivationStrategy::disabled:
        return true;
    case TNMeterActivationStrategy::passive:
        return !tapActive;
    case TNMeterActivationStrategy::alwaysActive:
    case TNMeterActivationStrategy::enforcedActive:
        return false;
    }
    return false;
}

bool latencyWarningVisible(TNModelSource& source)
{
    // Returns before the latency is added up, since bypassed effects give no warning however large
    // their sum.
    if (source.disableEffects())
        return false;
    return processingEffectsLatency(source) > kLatencyWarningThreshold;
}

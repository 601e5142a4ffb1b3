// TNModelSource+RowMeter: a source row's level-meter texts and drawing, and its latency warning.
#pragma once

// Main thread: the latency warning decodes the source's deferred effects first.

#include <string>

#include "TNMeterActivationStrategy.h"

class TNModelSource;

// The source's strategy as the selected device makes it: "Disabled", "Passive" or "Active".
std::string meterStrategy(const TNModelSource& source);
std::string meterStrategySummary(const TNModelSource& source);
// No drawing for a disabled strategy, nor for a passive one while the source's audio is not flowing.
bool meterDrawDisabled(const TNModelSource& source);
// The rule under it for an effective strategy: disabled draws nothing, passive only while the tap is active.
bool meterDrawDisabledRule(TNMeterActivationStrategy strategy, bool tapActive);
// The processing effects' latency adds up to more than a tenth of a second; never while effects are bypassed.
bool latencyWarningVisible(TNModelSource& source);

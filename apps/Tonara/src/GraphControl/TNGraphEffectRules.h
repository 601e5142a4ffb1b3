// TNGraphEffectRules: what graph control asks of each effect of a chain: whether its editor is open, whether
// its unit must stay alive.
#pragma once

#include <memory>

class TNEffectModel;

// Its editor popover is shown.
bool showsEditor(TNEffectModel& effect);
// Its unit is on the keep-alive list, or is a generator or an instrument,
// which make sound with no input and so must keep running.
bool isKeepAliveUnit(const TNEffectModel& effect);
// Enabled, not bypassed by its source, processing and without an error.
bool effectProcesses(const TNEffectModel& effect);

// SourceRowAnswers: what the source rows' own layer answers the row state and the alerts: a source's
// tool-tip word and the alert its row's alert button shows.
#pragma once

// The tool-tip word stands in until the source rows' layer gives its own.
// Main thread.

#include <optional>
#include <string>

#include "SourceViewAlertButton.h"

class TNModelSource;

// "output", "input" or "effects" for the system output, input and sound-effects sources; for an
// application its name between “ and ”.
std::string tooltipBase(const TNModelSource& source);

// The alert a row's alert button shows for `source` (SourceViewAlertButton's
// table over the source's alert conditions, alertConditions()).
std::optional<SourceViewAlertButton::AlertState> rowAlertState(TNModelSource& source);

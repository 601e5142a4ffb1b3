// SourceRowAnswers: what the source rows' own layer answers the row state and the alerts: the alert a row's
// alert button shows. A source's tool-tip word is the source rows' own (TNSourceOptionTexts.h).
#pragma once

// Main thread.

#include <optional>
#include <string>

#include "SourceViewAlertButton.h"
#include "TNSourceOptionTexts.h"

class TNModelSource;

// The alert a row's alert button shows for `source` (SourceViewAlertButton's
// table over the source's alert conditions, alertConditions()).
std::optional<SourceViewAlertButton::AlertState> rowAlertState(TNModelSource& source);

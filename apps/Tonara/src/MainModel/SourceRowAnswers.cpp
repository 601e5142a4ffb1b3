// SourceRowAnswers: a source row's alert.
#include "SourceRowAnswers.h"

#include "TNModelSource+Alerts.h"
#include "TNModelSource.h"

// Gathers the source's conditions afresh on each call; an empty result means no alert.
std::optional<SourceViewAlertButton::AlertState> rowAlertState(TNModelSource& source)
{
    return SourceViewAlertButton::alertState(alertConditions(source));
}

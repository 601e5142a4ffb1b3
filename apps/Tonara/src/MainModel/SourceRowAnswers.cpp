// SourceRowAnswers: a source's tool-tip word and its row's alert.
#include "SourceRowAnswers.h"

#include "TNDeviceModelSource.h"
#include "TNModelSource+Alerts.h"
#include "TNModelSource.h"

std::string tooltipBase(const TNModelSource& source)
{
    if (dynamic_cast<const TNOutputDeviceModelSource*>(&source))
        return "output";
    if (dynamic_cast<const TNInputDeviceModelSource*>(&source))
        return "input";
    if (dynamic_cast<const TNFXDeviceModelSource*>(&source))
        return "effects";
    return "“" + source.name() + "”";
}

std::optional<SourceViewAlertButton::AlertState> rowAlertState(TNModelSource& source)
{
    return SourceViewAlertButton::alertState(alertConditions(source));
}

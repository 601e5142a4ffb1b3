// SourceRowAnswers: the alert kinds in the order the row's alert button tests them.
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

std::optional<SourceRowAlertState> rowAlertState(TNModelSource& source)
{
    if (source.isExcluded())
        return std::nullopt;
    const std::string name = source.name();
    if (source.controlsDisabled())
        return SourceRowAlertState{"chrome", "Audio From “" + name + "” Is Played by Google Chrome", {}, {}};
    if (!source.tahoeCompatibilityModeFlags.isEmpty())
        return SourceRowAlertState{"tahoe", "MacOS 26 (Tahoe) Compatibility Issue", {}, {}};
    if (showScreenCaptureAlert(source))
        return SourceRowAlertState{"screenCapture", "Audio Processing Deactivated", {}, {}};
    if (std::optional<TNExclusiveAlert> alert = exclusiveAlert(source))
        return SourceRowAlertState{"exclusive", alert->title, alert->message, alert->learnMore.absoluteString()};
    if (showMuteWarning(source))
        return SourceRowAlertState{"mute", "Output Device Muted", {}, {}};
    if (showUnsupportedDeviceAlert(source))
        return SourceRowAlertState{"unsupported", "Deactivate Tonara’s Processing?", {}, {}};
    return std::nullopt;
}

// TNModelSource+Alerts: the alert rules in their order of precedence.
#include "TNModelSource+Alerts.h"

#include <algorithm>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice.h"
#include "SourceRowAnswers.h"
#include "TNAppModelSource.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNDeviceModelSource.h"
#include "TNModelSource+RowVolume.h"
#include "TNModelSource.h"
#include "TNSourceAlertScan.h"
#include "WindowMode.h"

namespace {

// Works out which warnings a source row carries, in two forms. isShowingAlert answers only yes or
// no, stopping at the first test that holds, and can take a scan that answers the device questions
// in place of the direct calls. alertConditions gathers the conditions together with their texts;
// rowAlertState turns them into the one alert that alertVisible and alertTitle read. Some tests
// use the selected device and others the display device, both taken from the source's device
// selection.
std::string quoted(const std::string& name)
{
    return "“" + name + "”";
}

// Null both when the source has no selection controller and when the controller has no device
// selected.
std::shared_ptr<HDXDevice> selectedDevice(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return selection ? selection->selectedDevice() : nullptr;
}

std::shared_ptr<HDXDevice> displayDevice(const TNModelSource& source)
{
    const std::shared_ptr<DeviceSelectionController>& selection = source.deviceSelection();
    return selection ? selection->displayDevice() : nullptr;
}

bool isSystemOutputSource(const TNModelSource& source)
{
    return dynamic_cast<const TNOutputDeviceModelSource*>(&source) != nullptr;
}

} // namespace

// The first match wins: a hog on the selected device, then that device's format, then the
// application's own processes. A source that isn't an application ends after the device checks.
std::optional<TNExclusiveAlert> exclusiveAlert(const TNModelSource& source)
{
    if (const std::shared_ptr<HDXDevice> device = selectedDevice(source)) {
        if (const TNAudioProcessPtr hogging = processHogging(*device)) {
            return TNExclusiveAlert{"Output Device Locked",
                "The device " + quoted(device->displayName()) + " is currently locked exclusively in hog mode by "
                    + quoted(hogging->name()) + ". Tonara is thus not able to redirect audio to this device.",
                TNExclusiveAlert::hogModePage()};
        }
        if (!device->streamFormat().isMixable()) {
            return TNExclusiveAlert{"Incompatible Audio",
                "The device " + quoted(device->displayName())
                    + " is currently using an exclusive audio format. Tonara is thus not able to redirect audio to this device.",
                TNExclusiveAlert::unmixablePage()};
        }
    }
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return std::nullopt;
    // A hogging process anywhere in the list wins over an unmixable one before it: two walks.
    for (const TNAudioProcessPtr& process : application->processes()) {
        // With an unmixable process first and a hogging one second, this walk passes the first and
        // reports the second as the hog.
        if (const std::shared_ptr<HDXDevice> hogged = process->hoggingDevice()) {
            return TNExclusiveAlert{"Application Playing Exclusively",
                quoted(process->name()) + " is currently playing audio to " + quoted(hogged->displayName())
                    + " using exclusive hog mode. Tonara is thus not able to capture or adjust its audio.",
                TNExclusiveAlert::hogModePage()};
        }
    }
    for (const TNAudioProcessPtr& process : application->processes()) {
        if (const std::shared_ptr<HDXDevice> unmixable = process->unmixableDevice()) {
            return TNExclusiveAlert{"Incompatible Audio",
                "Because " + quoted(process->name()) + " is currently playing audio to " + quoted(unmixable->displayName())
                    + " using an exclusive format, Tonara is not able to capture or adjust its audio.",
                TNExclusiveAlert::unmixablePage()};
        }
    }
    return std::nullopt;
}

// Asks what exclusiveAlert asks but builds no texts. Only yes or no matters here, so one walk can
// test both process conditions in any order.
bool showExclusiveAlert(const TNModelSource& source, TNSourceAlertScan* scan)
{
    if (const std::shared_ptr<HDXDevice> device = selectedDevice(source)) {
        if (scan ? scan->redirectBlocked(device) : deviceRedirectBlocked(*device))
            return true;
    }
    const auto* application = dynamic_cast<const TNAppModelSource*>(&source);
    if (!application)
        return false;
    // Held in a local so that begin and end come from the same vector.
    const std::vector<TNAudioProcessPtr> processes = application->processes();
    return std::any_of(processes.begin(), processes.end(),
        [](const TNAudioProcessPtr& process) { return process->hoggingDevice() || process->unmixableDevice(); });
}

// A source that is itself muted gives no warning, whatever its device says. The display device is
// passed on even when null.
bool showMuteWarning(const TNModelSource& source, TNSourceAlertScan* scan)
{
    if (muted(source))
        return false;
    const std::shared_ptr<HDXDevice> device = displayDevice(source);
    return scan ? scan->muteWarning(device) : deviceMuteWarning(device);
}

bool showScreenCaptureAlert(const TNModelSource& source)
{
    if (!isSystemOutputSource(source))
        return false;
    // Without a process manager the answer is no.
    const std::shared_ptr<TNAudioProcessManager> manager = TNAudioProcessManager::existingShared();
    return manager && manager->hasActiveScreenCapture();
}

bool showUnsupportedDeviceAlert(const TNModelSource& source)
{
    if (!isSystemOutputSource(source))
        return false;
    const std::shared_ptr<HDXDevice> device = selectedDevice(source);
    // An unsupported device alerts only while its alert hasn't been suppressed; no selected device
    // means no alert.
    return device && !isSupportedDevice(*device) && !unsupportedDeviceAlertSupressed(*device);
}

// Exclusion overrides every other condition. The order of the remaining tests affects only how
// soon the answer is found, not the answer.
bool isShowingAlert(const TNModelSource& source, TNSourceAlertScan* scan)
{
    if (source.isExcluded())
        return false;
    return source.controlsDisabled() || showScreenCaptureAlert(source) || showMuteWarning(source, scan)
        || showExclusiveAlert(source, scan) || !source.tahoeCompatibilityModeFlags.isEmpty()
        || showUnsupportedDeviceAlert(source);
}

SourceViewAlertButton::Conditions alertConditions(TNModelSource& source)
{
    SourceViewAlertButton::Conditions conditions;
    conditions.excluded = source.isExcluded();
    conditions.controlsDisabled = source.controlsDisabled();
    conditions.tahoeFlags = source.tahoeCompatibilityModeFlags;
    conditions.screenCapture = showScreenCaptureAlert(source);
    conditions.allowDoubleCapture = TNAudio::shared()->allowDoubleCapture();
    // Without an exclusive alert the field keeps its default value.
    if (std::optional<TNExclusiveAlert> alert = exclusiveAlert(source))
        conditions.exclusive = {alert->title, alert->message, alert->learnMore.absoluteString()};
    conditions.muteWarning = showMuteWarning(source);
    conditions.unsupportedDevice = showUnsupportedDeviceAlert(source);
    conditions.name = source.name();
    // The name comes from the display device, while the exclusive alert's text names the selected
    // one or a process's device, so the two can differ. With no display device both fields stay at
    // their defaults.
    if (const std::shared_ptr<HDXDevice> device = displayDevice(source)) {
        conditions.deviceIgnored = isIgnored(*device);
        conditions.deviceName = device->displayName();
    }
    return conditions;
}

// While the window mode hides alerts, the conditions aren't gathered at all.
bool alertVisible(TNModelSource& source)
{
    return WindowMode::shared().showingAlerts() && rowAlertState(source).has_value();
}

// Doesn't consult the window mode, so a title can come back while alertVisible is false. Empty
// when there is no alert.
std::string alertTitle(TNModelSource& source)
{
    std::optional<SourceViewAlertButton::AlertState> state = rowAlertState(source);
    return state ? state->title : std::string();
}

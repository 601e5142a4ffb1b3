// TNModelSource+Alerts: whether a source row carries an alert, and its exclusive-audio alert.
#pragma once

// Main thread. An application's process list is copied under its lock for
// each walk; the copies are walked outside it.

#include <optional>
#include <string>

#include "SourceViewAlertButton.h"
#include "TNExclusiveAlert.h"

class TNModelSource;
class TNSourceAlertScan;

// The first that applies: the selected device held in hog mode, the selected device in an unmixable
// format, an application process hogging a device, an application process playing an unmixable format.
std::optional<TNExclusiveAlert> exclusiveAlert(const TNModelSource& source);
// True exactly when exclusiveAlert gives one; a scan answers the device's question once per pass.
bool showExclusiveAlert(const TNModelSource& source, TNSourceAlertScan* scan = nullptr);
// The source is not muted itself and its display device warrants the warning (deviceMuteWarning).
bool showMuteWarning(const TNModelSource& source, TNSourceAlertScan* scan = nullptr);
// The system output source while another process captures the system's audio.
bool showScreenCaptureAlert(const TNModelSource& source);
// The system output source on an unsupported device whose alert the user did not silence.
bool showUnsupportedDeviceAlert(const TNModelSource& source);
// Excluded: never; then disabled controls, screen capture, mute warning, exclusive audio, the
// compatibility flags, the unsupported device.
bool isShowingAlert(const TNModelSource& source, TNSourceAlertScan* scan = nullptr);
// What the row's alert button reads of the source (SourceViewAlertButton::alertState).
SourceViewAlertButton::Conditions alertConditions(TNModelSource& source);
// The popover shows alerts and the row's alert button has one for the source.
bool alertVisible(TNModelSource& source);
// The title of the row's alert; empty without one.
std::string alertTitle(TNModelSource& source);

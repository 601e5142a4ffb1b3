// DeviceSettingsControlsMarkup: the recurring controls of the Audio Devices window's settings panes: the Bluetooth
// mode pop-up, the channel pickers, the sample-rate row, and the texts bound to the mute button, volume slider and
// maximum-volume slider, each of the window model's detail device.
#pragma once

// Every binding reads the window model of the view (the model itself, or
// the model of a face over it) and yields nothing for another model. The
// pop-ups' menus are built when they open, and their choices look the
// device up again when they run, a main-queue turn later, so a device gone
// meanwhile is left alone. Labelled rows put a right-aligned 100-point
// label 8 points before the control. Main thread.
//
//     std::vector<QXMarkupNode> rows = DeviceSettingsControlsMarkup::channelPickers();   // "Left Channel:", "Right Channel:"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuView.h"
#include "QXMarkupNode.h"
#include "QXMarkupPainter.h"
#include "QXMarkupText.h"

class QXModelBase;
class TNQXDevicesWindowModel;

namespace DeviceSettingsControlsMarkup {

// The window model a binding is evaluated against: the model itself, or the model of a face over it; else none.
TNQXDevicesWindowModel* windowModelOf(QXModelBase& source);
// A text computed from the window model (empty for any other model), as a label's text and as a key's value.
QXMarkupText windowText(std::function<std::string(TNQXDevicesWindowModel&)> text);
platform::foundation::Value boundValue(std::function<std::string(TNQXDevicesWindowModel&)> text);

// The capsule the pop-ups sit on: white, fully rounded, framed.
QXMarkupPainter capsuleBackground();
QXMarkupNode labelledRow(const std::string& label, double labelHeight, QXMarkupNode control);

// "Mode:" with "Input & Output" and "Output Only", then a flexible spacer.
std::vector<QXMarkupNode> bluetoothModePopup();
// "Left Channel:" and "Right Channel:", each a pop-up of the device's channels, dimmed while "selectedChannelsDisabled".
std::vector<QXMarkupNode> channelPickers();
// "Sample Rate:" with the shared rate pop-up of the model's "device", then a flexible spacer.
std::vector<QXMarkupNode> sampleRateRow();

// The bound texts, disable key and tool tip of a settings pane's mute button, volume slider and maximum slider.
QXMarkupNode withMuteButtonBindings(const QXMarkupNode& button);
QXMarkupNode withVolumeSliderBindings(const QXMarkupNode& slider);
QXMarkupNode withMaxVolumeBindings(const QXMarkupNode& slider);

// The content inset by 10 on a card of corner radius 12, filled with the colour at 8 % and outlined by 1 point of
// it at 18 %; the panes' warning card uses the system orange.
QXMarkupNode noticeCardStyle(const std::string& colorName, const QXMarkupNode& content);
// True when the model's value at `key` is the Boolean true, else the rule's answer for the model.
bool modelKeyGate(TNQXDevicesWindowModel& model, const std::string& key, const std::function<bool(TNQXDevicesWindowModel&)>& rule);
// The balance readout's words: the number being typed for "selectedBalance" (in percent), else the balance.
std::string balanceReadoutText(const TNQXDevicesWindowModel& model);

// The menus, for the model given (none: no items).
AnyMenuView modeMenu(const std::shared_ptr<TNQXDevicesWindowModel>& model);
AnyMenuView channelMenu(const std::shared_ptr<TNQXDevicesWindowModel>& model, bool left);

} // namespace DeviceSettingsControlsMarkup

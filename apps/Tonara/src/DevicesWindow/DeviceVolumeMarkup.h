// DeviceVolumeMarkup: the loudness rows of the Audio Devices window's settings panes: the percent readouts, the
// output and input volume rows, the maximum-volume row, the volume pane's two bodies and the balance row.
#pragma once

// Pure builders over the window model's keys; nothing is kept. A readout's
// double click reads its disabled key from the window model around the view
// (the shared one when there is none) and then resets on the model's detail
// device. Rows come as node lists their caller lays out. Main thread.
//
//     std::vector<QXMarkupNode> faces = DeviceVolumeMarkup::percentReadout("selectedVolume", "selectedVolumeDisabled", "selectedVolume");
//     std::vector<QXMarkupNode> pane = DeviceVolumeMarkup::volumePane();   // output body, input body

#include <string>
#include <vector>

#include "QXMarkupNode.h"

class TNQXDevicesWindowModel;

namespace DeviceVolumeMarkup {

// The accent face (hidden while `disabledKey` is true) and the grey face (shown only then), for an overlay.
std::vector<QXMarkupNode> percentReadout(const std::string& keyName, const std::string& disabledKey, const std::string& keyPath);
// The whole number and "%" in fixed-width digits of `colorName`.
QXMarkupNode percentReadoutFace(const std::string& keyPath, const std::string& keyName, const std::string& colorName);
// The number a readout shows: the one being typed under `keyName` as typed, else the value at `keyPath` in percent.
std::string percentReadoutNumber(TNQXDevicesWindowModel& model, const std::string& keyName, const std::string& keyPath);

// Mute button and label, slider, readout: the caller puts them in a row.
std::vector<QXMarkupNode> outputVolumeRow();
std::vector<QXMarkupNode> inputVolumeRow();
std::vector<QXMarkupNode> maxVolumeRow();
// The output body (shown for an output) and the input body (shown for an input).
std::vector<QXMarkupNode> volumePane();

// The labelled balance slider with its detents and the readout whose double click centres the balance.
std::vector<QXMarkupNode> balanceRow();

// The double clicks of the three readouts, as the views run them: nothing while the window model's disabled key
// reads true.
void volumeReadoutDoubleClicked(TNQXDevicesWindowModel& model);
void maxVolumeReadoutDoubleClicked(TNQXDevicesWindowModel& model);
void balanceReadoutDoubleClicked(TNQXDevicesWindowModel& model);

} // namespace DeviceVolumeMarkup

// HDXDevice+TNDevicesWindow: what the device layer asks of the Audio Devices window: the pane a device opens on, and the window opened on a device.
#pragma once

// The window itself lives above this layer; notices and locks only name the
// device and the pane. The pane is remembered among the device's overrides
// (so on every process of the user) and on the other direction of the same
// hardware. Opening goes through the opener the application controller
// installs at start-up; until then nothing opens. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class HDXDevice;

inline constexpr std::string_view TNDeviceDetailPaneOverrideKey = "detailPaneView";

enum class TNDeviceDetailPane { input, output, shortcuts, advanced };

// "input", "output", "shortcuts", "advanced": the stored texts.
std::string_view rawValue(TNDeviceDetailPane pane);
std::optional<TNDeviceDetailPane> detailPaneFromRawValue(std::string_view text);

// None when nothing or something else is stored.
std::optional<TNDeviceDetailPane> detailPane(const HDXDevice& device);
// The pane the window opens on: the stored one, else by direction, so that
// an input of hardware that also plays opens on the output side with it.
TNDeviceDetailPane detailPaneToShow(const HDXDevice& device);
// Stored on the device and its counterpart; the override write announces the change.
void setDetailPane(HDXDevice& device, TNDeviceDetailPane pane);

// Opens the Audio Devices window with the device selected and brings the application to the front.
using TNDevicesWindowOpener = std::function<void(const std::shared_ptr<HDXDevice>& device)>;
void setDevicesWindowOpener(TNDevicesWindowOpener opener);
void showDevicesWindowWithFocusing(const std::shared_ptr<HDXDevice>& device);

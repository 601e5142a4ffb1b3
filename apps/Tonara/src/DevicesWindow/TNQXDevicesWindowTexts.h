// TNQXDevicesWindowTexts: the wording of the Audio Devices window's header and settings controls: titles, spoken
// texts, tool tips and readouts, the lock rows' identifiers, and the resets behind double clicks.
#pragma once

// Each text is of the detail device (the one the panes show); a gone device
// contributes an empty name, and device names stand between “ and ”.
// Texts are joined without added spaces. Main thread.
//
//     deviceHeaderTitle(usb);                       // "USB Audio (Desk)"
//     muteButtonTitle(mic, true);                   // "Muted, “Desk Mic”, input mute status"
//     percentReadout(std::nullopt, 0.126);          // "13"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LockedSettings.h"

class HDXDevice;
class TNQXDevicesWindowModel;

// The device's own name less the process-name mark of a network route, then " (nickname)" when it has one.
std::string deviceHeaderTitle(const std::shared_ptr<HDXDevice>& device);
std::string deviceName(const std::shared_ptr<HDXDevice>& device);

// Spoken titles, help and tool tips of the panes' controls.
std::string nicknameFieldTitle(const std::shared_ptr<HDXDevice>& device);
std::string iconButtonTitle(const std::shared_ptr<HDXDevice>& device);
std::string iconButtonToolTip(const std::shared_ptr<HDXDevice>& device);
std::string balanceSliderTitle(const std::shared_ptr<HDXDevice>& device);
std::string modePickerTitle(const std::shared_ptr<HDXDevice>& device);
std::string audioProcessingHelp(const std::shared_ptr<HDXDevice>& device);
std::string forceSoftwareVolumeHelp(const std::shared_ptr<HDXDevice>& device);
// "Muted" or "Unmuted", ", “name”, ", "input" or "output", " mute status".
std::string muteButtonTitle(const std::shared_ptr<HDXDevice>& device, bool muted);
std::string muteButtonToolTip(const std::shared_ptr<HDXDevice>& device);
std::string volumeSliderTitle(const std::shared_ptr<HDXDevice>& device);
std::string volumeSliderToolTip(const std::shared_ptr<HDXDevice>& device);
// The volume as a whole percent followed by "%".
std::string volumeSliderValue(double volume);
std::string volumeRowLabel(const std::shared_ptr<HDXDevice>& device);
std::string maxVolumeTitle(const std::shared_ptr<HDXDevice>& device);
std::string maxVolumeToolTip(const std::shared_ptr<HDXDevice>& device);
// `left` names the left channel's picker, else the right one's.
std::string channelPickerTitle(const std::shared_ptr<HDXDevice>& device, bool left);
std::string channelPickerToolTip(const std::shared_ptr<HDXDevice>& device, bool left);
std::string channelPickerValue(const std::string& channel);
// 1 to the device's channel count, and 1 alone for a device that reports none (or no device).
std::vector<int> channelMenuNumbers(const std::shared_ptr<HDXDevice>& device);
inline constexpr const char* kModePickerHelp = "Uses a Bluetooth dual device only for output";
inline constexpr const char* kModeFocusIdentifier = "BTOutputOnly";

// The balance within −1…1 as words ("Left, 25%", "Centered"), the device's or the one being typed (in percent).
std::string balanceValueDescription(double balance);
std::string balanceReadout(std::optional<double> typedPercent, double balance);
// A value from 0 to 1 as a whole percent without the sign, rounded half away from zero; a typed value as is.
std::string percentReadout(std::optional<double> typedPercent, double value);

// The device's reference followed by the setting's row title ("Volume", …, "Sample rate"); none without a device.
std::optional<std::string> lockRowIdentifier(const std::shared_ptr<HDXDevice>& device, LockedSettings setting);

// The double-click resets of the panes' readouts, on the model's detail device; nothing without one.
// The volume goes to the device's maximum, as the user's change.
void resetDetailVolume(TNQXDevicesWindowModel& model);
void resetDetailMaxVolume(TNQXDevicesWindowModel& model);
// Centres the balance unless the balance control is disabled; a locked balance is held at the centre.
void resetDetailBalance(TNQXDevicesWindowModel& model);

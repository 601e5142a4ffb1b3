// TNQXDevicesWindowTexts: the texts of the header and the settings controls, the readouts and the resets.
#include "TNQXDevicesWindowTexts.h"

#include <algorithm>
#include <cmath>

#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "RLYNetworkDevice.h"
#include "TNBalanceTexts.h"
#include "TNQXDevicesWindowModel.h"
#include "TNVolumeRoundingForPercentageReadout.h"
#include "VolumeController.h"

namespace {

std::string quoted(const std::shared_ptr<HDXDevice>& device)
{
    // With no device the name is empty and the quotes remain, giving “”, so the titles built on
    // this need no null check of their own.
    return "“" + deviceName(device) + "”";
}

std::string direction(const std::shared_ptr<HDXDevice>& device)
{
    // No device reads as "output", the same choice volumeRowLabel makes.
    return device && device->isInput() ? "input" : "output";
}

double clamped(double value, double low, double high)
{
    // NaN becomes 0 whatever the range is: silence for a volume from 0 to 1, and the centre for a
    // balance from -1 to 1.
    return std::isnan(value) ? 0 : std::clamp(value, low, high);
}

} // namespace

std::string deviceHeaderTitle(const std::shared_ptr<HDXDevice>& device)
{
    if (!device)
        return {};
    std::string title = strippingProcessName(tnDisplayName(*device));
    // An empty nickname counts as none, so the title doesn't end in a bare pair of brackets.
    if (auto name = nickname(*device); name && !name->empty())
        title += " (" + *name + ")";
    return title;
}

std::string deviceName(const std::shared_ptr<HDXDevice>& device)
{
    return device ? device->displayName() : std::string();
}

std::string nicknameFieldTitle(const std::shared_ptr<HDXDevice>& device)
{
    return "Device nickname, " + quoted(device);
}

std::string iconButtonTitle(const std::shared_ptr<HDXDevice>& device)
{
    return quoted(device) + " icon";
}

std::string iconButtonToolTip(const std::shared_ptr<HDXDevice>& device)
{
    return "Select an icon for " + quoted(device);
}

std::string balanceSliderTitle(const std::shared_ptr<HDXDevice>& device)
{
    return quoted(device) + ", balance";
}

std::string modePickerTitle(const std::shared_ptr<HDXDevice>& device)
{
    return quoted(device) + " mode picker";
}

std::string audioProcessingHelp(const std::shared_ptr<HDXDevice>& device)
{
    return "Audio processing for " + quoted(device);
}

std::string forceSoftwareVolumeHelp(const std::shared_ptr<HDXDevice>& device)
{
    return "Force software volume control for " + quoted(device);
}

std::string muteButtonTitle(const std::shared_ptr<HDXDevice>& device, bool muted)
{
    // The first piece is made a std::string because two C string literals cannot be joined with +.
    // Without a device and unmuted, the text is "Unmuted, “”, output mute status".
    return std::string(muted ? "Muted" : "Unmuted") + ", " + quoted(device) + ", " + direction(device) + " mute status";
}

std::string muteButtonToolTip(const std::shared_ptr<HDXDevice>& device)
{
    return "Set the mute status of " + quoted(device);
}

std::string volumeSliderTitle(const std::shared_ptr<HDXDevice>& device)
{
    return quoted(device) + ", " + direction(device) + " volume";
}

std::string volumeSliderToolTip(const std::shared_ptr<HDXDevice>& device)
{
    return "Set the volume for " + quoted(device);
}

std::string volumeSliderValue(double volume)
{
    // Clamping comes before rounding, so a volume of 1.2 reads the same as 1.
    return TNVolumeRoundingForPercentageReadout(clamped(volume, 0, 1)) + "%";
}

std::string volumeRowLabel(const std::shared_ptr<HDXDevice>& device)
{
    return device && device->isInput() ? "Input Volume:" : "Output Volume:";
}

std::string maxVolumeTitle(const std::shared_ptr<HDXDevice>& device)
{
    return quoted(device) + ", maximum volume";
}

std::string maxVolumeToolTip(const std::shared_ptr<HDXDevice>& device)
{
    return "Set the maximum allowed volume setting for " + quoted(device);
}

std::string channelPickerTitle(const std::shared_ptr<HDXDevice>& device, bool left)
{
    return quoted(device) + " " + (left ? "left" : "right") + " channel picker";
}

std::string channelPickerToolTip(const std::shared_ptr<HDXDevice>& device, bool left)
{
    return std::string("Set the ") + (left ? "left" : "right") + " channel for " + quoted(device);
}

std::string channelPickerValue(const std::string& channel)
{
    return "Channel " + channel;
}

std::vector<int> channelMenuNumbers(const std::shared_ptr<HDXDevice>& device)
{
    // The count is capped at 4096 while still unsigned, so a huge value can neither turn negative
    // as an int nor build an endless menu. A count of 0 is raised to 1, 2 gives 1 and 2, and 5000
    // gives 4096 entries.
    const int count = std::max(1, device ? int(std::min<UInt32>(device->channelCount(), 4096)) : 1);
    std::vector<int> numbers;
    for (int channel = 1; channel <= count; ++channel)
        numbers.push_back(channel);
    return numbers;
}

std::string balanceValueDescription(double balance)
{
    return balanceDescription(float(clamped(balance, -1, 1)));
}

std::string balanceReadout(std::optional<double> typedPercent, double balance)
{
    // A typed value is a percent and is scaled first: -25 becomes -0.25, and 250 becomes 2.5,
    // which is then clamped to 1. A typed 0 is still a value, so it wins over `balance`.
    return balanceValueDescription(typedPercent ? *typedPercent / 100 : balance);
}

std::string percentReadout(std::optional<double> typedPercent, double value)
{
    const double percent = typedPercent ? *typedPercent : value * 100;
    // Converting NaN or infinity to an integer is undefined, so both read as "0" before the cast
    // is reached.
    if (!std::isfinite(percent))
        return "0";
    // Half away from zero without the lift of 0.5 itself carrying 0.49999999999999994 over to the next number.
    const double rounded = std::trunc(percent + (percent < 0 ? -0.49999999999999994 : 0.49999999999999994));
    return std::to_string(static_cast<long long>(rounded));
}

std::optional<std::string> lockRowIdentifier(const std::shared_ptr<HDXDevice>& device, LockedSettings setting)
{
    if (!device)
        return std::nullopt;
    return device->reference().string() + std::string(focusTitle(setting));
}

void resetDetailVolume(TNQXDevicesWindowModel& model)
{
    auto device = model.visibleDetailDevice();
    if (!device)
        return;
    // The value goes through the controller's setUserSetVolume, as setSelectedVolume does. A
    // maximum of 0.7 sets the volume to 0.7, and one above 1 sets it to 1.
    VolumeController::forDevice(device)->setUserSetVolume(clamped(maxVolume(*device), 0, 1));
}

void resetDetailMaxVolume(TNQXDevicesWindowModel& model)
{
    // The model's setter also writes the smaller of the maximum and the current volume, so raising
    // the maximum to 1 leaves a volume within the range as it was.
    model.setSelectedMaxVolume(1);
}

void resetDetailBalance(TNQXDevicesWindowModel& model)
{
    // This repeats the control's own condition, because a double click on the readout arrives here
    // without passing through the slider: a disconnected, mono or input device is left alone.
    if (!model.selectedBalanceEnabled())
        return;
    auto device = model.visibleDetailDevice();
    if (!device)
        return;
    recordLockedValue(*device, platform::foundation::Value(0.0), LockedSettings::balance);
    device->setBalance(0);
}

// TNQXDevicesWindowModel: the settings of the device the panes show, and the watch that keeps the panes on it.
#include "TNQXDevicesWindowModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "ObservedPublishers.h"
#include "RLYDeviceConnectionState.h"
#include "RLYNetworkDevice.h"
#include "TNQXMuteGlyphModels.h"
#include "VolumeController.h"
#include "platform/Dispatch/Queue.h"

namespace {

// NaN becomes `low`, because std::clamp's comparisons are all false for it and it would come back
// unchanged. Callers must pass low <= high, which std::clamp requires.
double clamped(double value, double low, double high)
{
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// The text as a signed decimal number of at most 64 bits; a leading "+" is the platform's reading too.
std::optional<int64_t> decimalNumber(const std::string& text)
{
    std::string_view digits = text;
    // std::from_chars accepts a leading minus but no plus, so one plus is taken off first. "+3"
    // reads as 3, while "++3" and a lone "+" give nullopt.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The second test requires the whole text to be used up: "2a" stops at the "a" and is refused,
    // rather than read as 2. A number too large for 64 bits comes back as an error.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// The device's stereo pair; 1 and 2 where it gives none.
std::vector<int64_t> channelPair(const HDXDevice& device)
{
    // The result can hold a single entry if the device reports just one channel, since the
    // fallback covers only an empty list. Callers check the size before they index.
    std::vector<int64_t> pair;
    for (UInt32 channel : device.preferredStereoChannels())
        pair.push_back(channel);
    if (pair.empty())
        pair = {1, 2};
    return pair;
}

bool isConnectedState(const HDXDevice& device)
{
    const RLYDeviceConnectionState state = connectionState(device);
    // A device that is awaiting activity counts as connected here, so the status shows it as
    // connected rather than connecting or ready to connect.
    return state == RLYDeviceConnectionState::awaitingActivity || state == RLYDeviceConnectionState::connected;
}

// The volume and mute controls of an input marked output-only, or lacking the control, cannot act.
bool controlDisabled(const std::shared_ptr<HDXDevice>& device, bool hasControl)
{
    if (!device || !device->isConnected())
        return true;
    // For a connected output `hasControl` is ignored, so its volume and mute controls stay enabled
    // even when the device reports neither.
    if (!device->isInput())
        return false;
    return outputOnly(*device) || !hasControl;
}

} // namespace

std::shared_ptr<VolumeController> TNQXDevicesWindowModel::detailVolumeController() const
{
    auto device = visibleDetailDevice();
    return device ? VolumeController::forDevice(device) : nullptr;
}

std::string TNQXDevicesWindowModel::selectedPane() const
{
    auto device = selectedDevice();
    // With no selection the output pane's raw value is returned, so the caller gets a valid pane
    // name either way.
    return std::string(rawValue(device ? detailPaneToShow(*device) : TNDeviceDetailPane::output));
}

void TNQXDevicesWindowModel::setSelectedPane(const std::string& text)
{
    auto device = selectedDevice();
    const std::optional<TNDeviceDetailPane> pane = detailPaneFromRawValue(text);
    // Text that names no pane is ignored. Choosing the pane already shown also stops here, which
    // spares the refresh and the layout announcement below.
    if (!device || !pane || rawValue(*pane) == selectedPane())
        return;
    setDetailPane(*device, *pane);
    refreshSelection();
    announceLayoutChange();
}

bool TNQXDevicesWindowModel::canShowPane(TNDeviceDetailPane pane) const
{
    auto device = selectedDevice();
    if (!device)
        return false;
    if (pane == TNDeviceDetailPane::shortcuts || pane == TNDeviceDetailPane::advanced || isDualDevice(*device))
        return true;
    // A device with one direction gets the pane of that direction: for an output, isInput() is
    // false, so the input pane gives true == false and is refused, and the output pane gives false
    // == false and is allowed.
    return (pane == TNDeviceDetailPane::input) == device->isInput();
}

bool TNQXDevicesWindowModel::selectedStatusConnected() const
{
    auto device = visibleDetailDevice();
    return device && isConnectedState(*device);
}

bool TNQXDevicesWindowModel::selectedStatusConnecting() const
{
    auto device = visibleDetailDevice();
    return device && connectionState(*device) == RLYDeviceConnectionState::connecting;
}

bool TNQXDevicesWindowModel::selectedStatusReadyToConnect() const
{
    auto device = visibleDetailDevice();
    // No device counts as ready to connect, while the connected and connecting checks both answer
    // false for it.
    return !device || connectionState(*device) == RLYDeviceConnectionState::disconnected;
}

bool TNQXDevicesWindowModel::selectedStatusVisible() const
{
    auto device = visibleDetailDevice();
    return device && (device->isBluetooth() || isRLYDevice(*device)) && !hiddenFromUI(*device);
}

bool TNQXDevicesWindowModel::selectedCaptured() const
{
    auto device = visibleDetailDevice();
    return device && isCaptured(*device);
}

void TNQXDevicesWindowModel::setSelectedCaptured(bool captured)
{
    if (auto device = visibleDetailDevice())
        setIsCaptured(*device, captured);
    refreshSelection();
}

bool TNQXDevicesWindowModel::selectedOutputOnly() const
{
    auto device = visibleDetailDevice();
    return device && outputOnly(*device);
}

void TNQXDevicesWindowModel::setSelectedOutputOnly(bool value)
{
    if (auto device = visibleDetailDevice())
        setOutputOnly(*device, value);
}

std::string TNQXDevicesWindowModel::selectedOutputOnlyMenuValue() const
{
    return selectedOutputOnly() ? "Output Only" : "Input & Output";
}

void TNQXDevicesWindowModel::setSelectedOutputOnlyMenuValue(const std::string& value)
{
    // The menu's wording doubles as its value, so this literal must stay equal to the one
    // selectedOutputOnlyMenuValue returns. Any other text switches output-only off.
    setSelectedOutputOnly(value == "Output Only");
}

float TNQXDevicesWindowModel::selectedVolume() const
{
    auto controller = detailVolumeController();
    return controller ? float(clamped(controller->userSetVolume(), 0, 1)) : 1.0f;
}

void TNQXDevicesWindowModel::setSelectedVolume(float volume)
{
    auto device = visibleDetailDevice();
    if (!device)
        return;
    const double maximum = maxVolume(*device);
    // The device's maximum caps what the user can set: with a maximum of 0.6, a request for 0.8
    // becomes 0.6. A maximum of 1 or more caps at 1, and a negative one is raised to 0 so that the
    // range passed to clamped stays valid.
    const double limit = maximum < 1 ? std::max(maximum, 0.0) : 1.0;
    VolumeController::forDevice(device)->setUserSetVolume(clamped(volume, 0, limit));
}

bool TNQXDevicesWindowModel::selectedMuted() const
{
    auto controller = detailVolumeController();
    return controller && controller->muted();
}

void TNQXDevicesWindowModel::setSelectedMuted(bool muted)
{
    auto controller = detailVolumeController();
    if (!controller)
        return;
    // Only muting can need a confirmation; unmuting goes straight to the last line.
    if (muted && controller->VOMuteRejection) {
        // The callback may run later, so it holds the controller weakly: a pending confirmation
        // doesn't keep it alive, and nothing is muted if it has gone by then.
        std::weak_ptr<VolumeController> weak = controller;
        const bool waits = VolumeController::confirmMuteWithVoiceOver(*controller->VOMuteRejection, [weak] {
            if (auto alive = weak.lock())
                alive->setMuted(true);
        });
        // When the confirmation is pending, the callback does the muting. Falling through would
        // mute at once, before the user has answered.
        if (waits)
            return;
    }
    controller->setMuted(muted);
}

bool TNQXDevicesWindowModel::selectedVolumeDisabled() const
{
    auto device = visibleDetailDevice();
    return controlDisabled(device, device && device->hasVolume());
}

bool TNQXDevicesWindowModel::selectedMuteDisabled() const
{
    auto device = visibleDetailDevice();
    return controlDisabled(device, device && device->hasMute());
}

std::vector<std::string> TNQXDevicesWindowModel::selectedVolumeStyles() const
{
    auto device = visibleDetailDevice();
    if (!device)
        return {};
    // Disconnection wins over mute, so a muted device that is not connected gets the "disabled"
    // style alone.
    if (!device->isConnected())
        return {"disabled"};
    if (selectedMuted())
        return {"muted"};
    return {};
}

std::shared_ptr<const TNQXMuteMicModel> TNQXDevicesWindowModel::selectedMuteMic() const
{
    return TNQXMuteMicModel::micWithMuted(selectedMuted(), selectedVolume());
}

std::shared_ptr<const TNQXMuteSpeakerModel> TNQXDevicesWindowModel::selectedMuteSpeaker() const
{
    int index = 0;
    if (!selectedMuted()) {
        // The lift of 0.001 keeps a volume a hair below a whole percent from being cut down to the
        // percent beneath it.
        const auto percent = int64_t((double(selectedVolume()) + 0.001) * 100);
        // Glyph 0 is for mute, and 1 to 3 split the volume into thirds with integer division: 33%
        // gives 99 / 100 = 0 and glyph 1, 34% gives 102 / 100 = 1 and glyph 2, 67% gives glyph 3.
        // At 100% the quotient is 3, and the cap of 2 keeps the index at 3. An unmuted volume of 0
        // still shows glyph 1.
        index = 1 + int(std::min<int64_t>(3 * percent / 100, 2));
    }
    return TNQXMuteSpeakerModel::shared()[size_t(index)];
}

float TNQXDevicesWindowModel::selectedMaxVolume() const
{
    auto device = visibleDetailDevice();
    return device ? float(clamped(maxVolume(*device), 0, 1)) : 1.0f;
}

void TNQXDevicesWindowModel::setSelectedMaxVolume(float value)
{
    auto device = visibleDetailDevice();
    if (!device)
        return;
    const double maximum = clamped(value, 0, 1);
    setMaxVolume(*device, maximum);
    // Lowering the maximum pulls a louder device down with it: volume 0.8 under a new maximum of
    // 0.5 becomes 0.5. A volume of 0.3 stays 0.3, so raising the maximum doesn't make the device
    // louder.
    device->setVolume(std::min(maximum, device->volume()));
}

bool TNQXDevicesWindowModel::selectedMaxVolumeDisabled() const
{
    auto device = visibleDetailDevice();
    return !device || !device->isConnected() || !isOutput(*device);
}

bool TNQXDevicesWindowModel::selectedForceSoftwareVolume() const
{
    auto device = visibleDetailDevice();
    return device && forceSoftwareVolume(*device);
}

void TNQXDevicesWindowModel::setSelectedForceSoftwareVolume(bool force)
{
    if (auto device = visibleDetailDevice())
        setForceSoftwareVolume(*device, force);
}

bool TNQXDevicesWindowModel::selectedForceSoftwareVolumeDisabled() const
{
    auto device = visibleDetailDevice();
    if (!device)
        return true;
    // Once forced, the switch stays reachable so the user can turn it off again.
    return !device->hasVolume() && !forceSoftwareVolume(*device);
}

float TNQXDevicesWindowModel::selectedBalance() const
{
    auto device = visibleDetailDevice();
    return device ? float(clamped(device->balance(), -1, 1)) : 0.0f;
}

void TNQXDevicesWindowModel::setSelectedBalance(float value)
{
    auto device = visibleDetailDevice();
    if (!device)
        return;
    const double balance = clamped(value, -1, 1);
    // The lock record gets the new balance before the device does, and both get the same clamped
    // number. resetDetailBalance keeps the same order.
    recordLockedValue(*device, platform::foundation::Value(balance), LockedSettings::balance);
    device->setBalance(balance);
}

bool TNQXDevicesWindowModel::selectedBalanceEnabled() const
{
    auto device = visibleDetailDevice();
    // Balance needs two channels to shift between, so a mono output has the control disabled.
    return device && device->isConnected() && isOutput(*device) && device->channelCount() >= 2;
}

bool TNQXDevicesWindowModel::selectedChannelsDisabled() const
{
    auto device = visibleDetailDevice();
    return !(device && isOutput(*device) && device->isConnected());
}

std::string TNQXDevicesWindowModel::selectedChannel(int position) const
{
    auto device = visibleDetailDevice();
    const std::vector<int64_t> pair = device ? channelPair(*device) : std::vector<int64_t> {1, 2};
    // The cast turns a negative position into a huge number, so it fails this test as well. A pair
    // with one entry falls back to "2" for the right channel.
    if (size_t(position) < pair.size())
        return std::to_string(pair[size_t(position)]);
    return position == 0 ? "1" : "2";
}

void TNQXDevicesWindowModel::setSelectedChannel(int position, const std::string& text)
{
    auto device = visibleDetailDevice();
    if (!device || text.empty() || (position != 0 && position != 1))
        return;
    const std::optional<int64_t> channel = decimalNumber(text);
    const UInt32 channels = device->channelCount();
    // Text that is no number is dropped without a change, and so is a choice on a device with
    // fewer than two channels, which has no pair to set.
    if (!channel || channels < 2)
        return;
    std::vector<int64_t> pair = channelPair(*device);
    // Only a channel the device has: a larger number must not wrap to a small one on its way to the device.
    if (pair.size() < 2 || *channel < 1 || *channel > int64_t(channels))
        return;
    const size_t here = size_t(position);
    const size_t other = 1 - here;
    // Choosing the channel the other side uses swaps the two: with the pair 1, 2, choosing 2 on
    // the left moves 1 to the right and gives 2, 1. Choosing 3 on the left leaves the right side
    // alone and gives 3, 2.
    if (*channel == pair[other])
        pair[other] = pair[here];
    pair[here] = *channel;
    // Both sides can still match if the device itself reported one channel twice: from 2, 2,
    // choosing 2 again changes nothing and is not sent.
    if (pair[0] == pair[1])
        return;
    device->setPreferredStereoChannels(UInt32(pair[0]), UInt32(pair[1]));
    refreshSelection();
}

void TNQXDevicesWindowModel::watchDetailDevice()
{
    // The old subscriptions go first, so each call replaces the watch instead of adding to it.
    // With no device to show, the model is left watching none.
    m_selectedVolumeCancellables.clear();
    m_detailObservations.clear();
    auto device = visibleDetailDevice();
    if (!device)
        return;
    // The model stores these subscriptions itself, so a strong pointer in their closures would
    // form a cycle and keep the model alive. shared_from_this also requires that a shared_ptr
    // already owns the model.
    std::weak_ptr<TNQXDevicesWindowModel> weak = std::static_pointer_cast<TNQXDevicesWindowModel>(shared_from_this());
    // One generic lambda serves all the sources: it takes whatever arguments each passes, ignores
    // them and reports a change, after which the getters read the current values again.
    auto changed = [weak](const auto&...) {
        if (auto model = weak.lock())
            model->modelChanged();
    };
    ::installObservers(device);
    m_selectedVolumeCancellables.push_back(changes(*device).sink(changed));
    using platform::observation::Observable;
    // The sync renews this watch, so it runs after the notice rather than inside it.
    m_detailObservations.push_back(device->observe("nickname", Observable::New, [weak](const Observable::Change&) {
        platform::dispatch::Queue::main()->async([weak] {
            if (auto model = weak.lock())
                model->sync();
        });
    }));
    m_detailObservations.push_back(device->observe("deviceIconName", Observable::New, changed));
    m_detailObservations.push_back(device->observe("balance", Observable::New, changed));
    m_detailObservations.push_back(device->observe("maxVolume", Observable::New | Observable::Initial, changed));
    auto controller = VolumeController::forDevice(device);
    // The volume shown comes from the controller's userSetVolume, so the controller is watched in
    // addition to the device.
    m_selectedVolumeCancellables.push_back(
        observedDoublePublisher([](VolumeController& observed) { return observed.userSetVolume(); }, controller).sink(changed));
    m_selectedVolumeCancellables.push_back(
        observedBoolPublisher([](VolumeController& observed) { return observed.userSetMuted(); }, controller).sink(changed));
}

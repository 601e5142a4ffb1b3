// HDXDevice+TNDeviceNotices: the texts, the actions and the enforcement rules of the device-event notices.
#include "HDXDevice+TNDeviceNotices.h"

#include <cmath>
#include <functional>
#include <memory>

#include "FocusedNotification.h"
#include "TNFocusIdentifier.h"
#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "TNAudioOSD.h"
#include "TNAudioProcessManager.h"
#include "TNPreferences.h"
#include "TNPreferredOrderAnswers.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"

using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

std::string quoted(const std::string& text)
{
    return "\u201C" + text + "\u201D";
}

std::string shownName(const HDXDevice& device)
{
    return quoted(device.displayName());
}

// Whole hertz toward zero; a rate the HAL cannot have reads 0.
long long wholeHertz(double rate)
{
    // The finite test and the bound come before the cast, because converting a double outside the
    // range of long long is undefined. 44100.7 gives 44100; NaN and the infinities give 0.
    return std::isfinite(rate) && std::fabs(rate) < 1e15 ? static_cast<long long>(std::trunc(rate)) : 0;
}

// Without an action the notice gets no primary action at all, as for exclusive use.
void post(TNNotificationID id, std::string title, std::string message, TNUserNotification::Action action = nullptr)
{
    auto notice = TNUserNotification::create(id, std::move(title), std::string(), std::move(message),
        TNUserNotification::standardTimeout());
    if (action)
        notice->setPrimaryAction(std::move(action));
    TNUserNotificationCenter::shared()->post(notice);
}

void focus(const std::string& identifier)
{
    FocusedNotification::shared()->focus(identifier, std::nullopt);
}

// Nothing to wait for: the switch reports its own failures.
void makeSystem(const DevicePtr& device, bool notify, bool soundEffects)
{
    makeSystemDevice(device, notify, false, soundEffects, [] { });
}

} // namespace

std::string sampleRateNoticeMessage(const HDXDevice& device, double sampleRate)
{
    return "The sample rate of " + shownName(device) + " was changed to " + std::to_string(wholeHertz(sampleRate)) + " Hz.";
}

std::string exclusiveUseNoticeMessage(const HDXDevice& device, const std::string& processName)
{
    return "The process " + quoted(processName) + " is now using the device " + shownName(device) + " exclusively.";
}

std::string outputOnlyNoticeMessage(const HDXDevice& device)
{
    return "Tonara prevented " + shownName(device) + " from being set as the default input device.";
}

std::string hiddenSoundEffectsNoticeMessage(const HDXDevice& device)
{
    return "Tonara prevented " + shownName(device) + " from being set as the sound effects device because it is hidden.";
}

std::string hiddenDefaultDeviceNoticeMessage(const HDXDevice& device)
{
    return "Tonara prevented " + shownName(device) + " from being set as the default "
        + (device.isInput() ? "input" : "output") + " device because it is hidden.";
}

// A product close to a whole number snaps to it, and the rest is cut off. 0.296 gives about 29.6,
// which is 0.4 away from 30 and so becomes 29. A maximum that is not finite reads 0, which also
// keeps the casts defined.
long long maximumVolumePercent(double maxVolume)
{
    if (!std::isfinite(maxVolume))
        return 0;
    const double percent = maxVolume * 100;
    // 0.29 * 100 is 28.999999999999996: the limit the user set is 29.
    const double nearest = std::round(percent);
    if (std::fabs(percent - nearest) <= 1e-9)
        return static_cast<long long>(nearest);
    return static_cast<long long>(std::trunc(percent));
}

std::string maximumVolumeNoticeMessage(const HDXDevice& device)
{
    return "Tonara prevented the volume of " + shownName(device) + " from exceeding "
        + std::to_string(maximumVolumePercent(maxVolume(device))) + "%.";
}

std::string hiddenDeviceFocusIdentifier(const HDXDevice& device)
{
    return TNFocusIdentifier::hiddenDevice(device.reference().string());
}

void postSampleRateNotice(const DevicePtr& device, double sampleRate)
{
    post(TNNotificationID::sampleRateChanged, "Sample Rate Changed", sampleRateNoticeMessage(*device, sampleRate),
        [device] { showDevicesWindowWithFocusing(device); });
}

// The process is translated into the audio sources known for it, and the first one gives the name
// in the message. No process, no running process manager, an empty set or a null first entry all
// end without a notice.
void postExclusiveUseNotice(const DevicePtr& device, const std::shared_ptr<HDXProcess>& process)
{
    if (!process)
        return;
    // Without the engine's process list there is no source to name, and a notice is no reason to start one.
    const std::shared_ptr<TNAudioProcessManager> processes = TNAudioProcessManager::existingShared();
    TNAudioProcessSet sources = processes ? processes->process(process) : TNAudioProcessSet();
    if (sources.empty() || !*sources.begin())
        return;
    post(TNNotificationID::hogModeChanged, "Output Device Locked", exclusiveUseNoticeMessage(*device, (*sources.begin())->name()));
}

// Candidates in order: with preferred sorting on, the wanted priority input, or the first of the
// ordered candidates when none is wanted; then the last system input; then the general
// replacement. The device itself is refused in the first two steps, and only the last may leave
// the caller with none.
DevicePtr outputOnlyFallbackInput(const DevicePtr& device)
{
    if (!device || !device->isInput() || !outputOnly(*device))
        return nullptr;
    if (TNPreferences::shared()->preferredInputDeviceSorting.get()) {
        DevicePtr wanted = wantedPriorityInput();
        if (!wanted) {
            std::vector<DevicePtr> candidates = priorityOrderedInputCandidates();
            if (!candidates.empty())
                wanted = candidates.front();
        }
        // When the preferred choice is the output-only device itself, the search goes on with the
        // last system input and not with the next candidate in the list.
        if (wanted && wanted != device)
            return wanted;
    }
    // The remembered input may have gone or been hidden since it was in use, so it has to be
    // reachable and visible now.
    DevicePtr last = lastSystemInput();
    if (last && last != device && tnIsReachable(*last) && !hiddenFromUI(*last))
        return last;
    // False asks for a replacement in the default role; preventHiddenSystemDevice() passes true
    // for the sound-effects role.
    return replacementDevice(device, false);
}

// Can be called for any non-null device at any time: one that is not the default stops at the
// first test, and one that is no output-only input gets no fallback. A repeated call after the
// switch has taken effect therefore does nothing.
void enforceOutputOnly(const DevicePtr& device)
{
    if (!isDefaultTN(device))
        return;
    DevicePtr fallback = outputOnlyFallbackInput(device);
    if (!fallback)
        return;
    if (TNAudioDebugLogIsActive())
        MWLogDebuggerMessage(TNAudioDebuggerName, device->description() + " enforcing output-only preference");
    post(TNNotificationID::bluetoothOutputOnly, "Output Only Enforced", outputOnlyNoticeMessage(*device), [device] {
        showDevicesWindowWithFocusing(device);
        focus(std::string(TNFocusIdentifier::outputOnly));
    });
    // The condition holds the device weakly, so the announcement does not keep it alive. It turns
    // false once the device is gone, disconnected or no longer output-only, and so ends the reason
    // for the pick.
    announceSystemDevicePick(fallback, [weak = std::weak_ptr<HDXDevice>(device)] {
        DevicePtr still = weak.lock();
        return still && outputOnly(*still) && still->isConnected();
    });
    makeSystem(fallback, true, false);
}

void preventHiddenSystemDevice(const DevicePtr& device)
{
    // Both replacements are chosen before either role is switched, so the first switch cannot
    // influence the second choice.
    DevicePtr forEffects = replacementDevice(device, true);
    DevicePtr forRole = replacementDevice(device, false);
    auto showControl = [device] {
        focus(hiddenDeviceFocusIdentifier(*device));
        showDevicesWindowWithFocusing(device);
    };
    const std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    // A role is given up only when there is a replacement for it; otherwise the hidden device
    // keeps the role and no notice is posted.
    if (hiddenFromUI(*device) && currentSystemEffects(*manager) == device && forEffects) {
        post(TNNotificationID::hiddenDevicePrevented, "Hidden Device Ignored", hiddenSoundEffectsNoticeMessage(*device), showControl);
        makeSystem(forEffects, false, true);
    }
    // Independently: a device can hold both roles.
    if (hiddenFromUI(*device) && isDefaultTN(device) && forRole) {
        post(TNNotificationID::hiddenDevicePrevented, "Hidden Device Ignored", hiddenDefaultDeviceNoticeMessage(*device), showControl);
        makeSystem(forRole, false, false);
    }
}

// With a maximum of 0.5, a reported 0.6 is set back to 0.5 and told. The test at the end still
// uses the reported 0.6, so it does not take that new notice away. A later 0.5 leaves the notice
// up, as 0.49 is not above 0.5; a later 0.48 dismisses it.
void enforceMaximumVolume(const DevicePtr& device, double volume)
{
    if (!device)
        return;
    const double limit = maxVolume(*device);
    // The tolerance keeps a volume that comes back slightly rounded from being clamped again: with
    // a maximum of 0.5, a reported 0.500005 is left alone.
    if (volume > limit && std::fabs(limit - volume) > TNMaximumVolumeTolerance) {
        // The volume is lowered whether or not the device is connected; only the notice depends on
        // the connection.
        device->setVolume(limit);
        if (device->isConnected())
            postMaximumVolumeNotice(device);
    }
    // Read again: the clamp may have come back through a new maximum.
    if (maxVolume(*device) - TNMaximumVolumeDismissMargin > volume)
        TNUserNotificationCenter::shared()->dismiss({TNNotificationID::maxVolumeLimit});
}

void postMaximumVolumeNotice(const DevicePtr& device)
{
    // The display would cover the notice.
    TNAudioOSD::shared()->hideOSD();
    post(TNNotificationID::maxVolumeLimit, "Maximum Volume Enforced", maximumVolumeNoticeMessage(*device), [device] {
        setDetailPane(*device, TNDeviceDetailPane::output);
        focus(std::string(TNFocusIdentifier::maxVolumeLimit));
        showDevicesWindowWithFocusing(device);
    });
}

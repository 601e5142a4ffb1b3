// HDXDevice+TNDeviceHotkeys: the per-device cache, the actions over the lock-honouring settings, and the phrases.
#include "HDXDevice+TNDeviceHotkeys.h"

#include <algorithm>
#include <map>

#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "TNHotKeyManager.h"
#include "TNHotkey.h"

using platform::observation::AnyValue;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

using DeviceHotkeys = std::map<DevicePtr, std::map<TNHotkeyType, std::shared_ptr<TNHotkey>>>;

// Keyed by the device object, not its UID: two HDXDevice objects for the same hardware get
// separate entries. The strong key also keeps a device's address from being reused while its entry
// exists.
DeviceHotkeys& cache()
{
    static auto* const made = new DeviceHotkeys();
    return *made;
}

// The settings of the same names, which keep a locked setting's recorded value in step with what is set here.
constexpr const char* kLockVolumeKey = "lockVolume";
constexpr const char* kLockIsMutedKey = "lockIsMuted";

// Adds the step and clamps to 0–1: from 0.5 a step of 0.0625 gives 0.5625, and from 0.97 the sum
// 1.0325 becomes 1. Sixteen steps cover the full range.
void stepVolume(HDXDevice& device, double step)
{
    // The lock keys are registered before the first key lookup, which depends on them.
    registerDeviceLockKeys();
    const AnyValue current = device.valueForKey(kLockVolumeKey);
    const double* volume = current.get<double>();
    // No double under the key means there is no volume to step from, so nothing is set.
    if (!volume)
        return;
    (void)device.setValueForKey(AnyValue(std::clamp(*volume + step, 0.0, 1.0)), kLockVolumeKey);
}

void toggleMute(HDXDevice& device)
{
    registerDeviceLockKeys();
    const AnyValue current = device.valueForKey(kLockIsMutedKey);
    // A device that reports no mute state is left alone instead of being assumed unmuted.
    if (const bool* muted = current.get<bool>())
        (void)device.setValueForKey(AnyValue(!*muted), kLockIsMutedKey);
}

std::function<void()> actionFor(const DevicePtr& device, TNHotkeyType type)
{
    // The action holds the device weakly, so a hot key that outlives its cache entry does not keep
    // the device alive. Once the device is gone, a press does nothing; while it exists, the lock
    // keeps it alive until the action returns.
    std::weak_ptr<HDXDevice> weak = device;
    auto onDevice = [weak](std::function<void(const DevicePtr&)> act) {
        return [weak, act = std::move(act)] {
            if (DevicePtr device = weak.lock())
                act(device);
        };
    };
    switch (type) {
    case TNHotkeyType::volumeUp:
        return onDevice([](const DevicePtr& device) { stepVolume(*device, kDeviceHotkeyVolumeStep); });
    case TNHotkeyType::volumeDown:
        return onDevice([](const DevicePtr& device) { stepVolume(*device, -kDeviceHotkeyVolumeStep); });
    case TNHotkeyType::toggleMute:
        return onDevice([](const DevicePtr& device) { toggleMute(*device); });
    case TNHotkeyType::setAsSystem:
        return onDevice([](const DevicePtr& device) { makeSystemDevice(device, true, true, false, [] { }); });
    case TNHotkeyType::setAsSystemEffects:
        // Differs from setAsSystem only in the fourth argument.
        return onDevice([](const DevicePtr& device) { makeSystemDevice(device, true, true, true, [] { }); });
    default:
        // An empty lambda rather than an empty std::function, which would throw if it were called.
        return [] { };
    }
}

} // namespace

std::vector<TNHotkeyType> deviceHotkeyTypes(const HDXDevice& device)
{
    std::vector<TNHotkeyType> types {TNHotkeyType::volumeUp, TNHotkeyType::volumeDown, TNHotkeyType::toggleMute, TNHotkeyType::setAsSystem};
    if (!device.isInput())
        types.push_back(TNHotkeyType::setAsSystemEffects);
    return types;
}

std::string deviceHotkeyPurpose(const HDXDevice& device, TNHotkeyType type)
{
    // Curly quotes set the name apart, so a device called Speakers gives: for turning “Speakers”'s
    // volume up.
    const std::string quoted = "\u201C" + device.displayName() + "\u201D";
    switch (type) {
    case TNHotkeyType::volumeUp:
        return "for turning " + quoted + "'s volume up.";
    case TNHotkeyType::volumeDown:
        return "for turning " + quoted + "'s volume down.";
    case TNHotkeyType::toggleMute:
        return "for toggling " + quoted + "'s mute.";
    case TNHotkeyType::setAsSystem:
        return "for setting " + quoted + " as the default system " + (device.isInput() ? "input" : "output") + ".";
    case TNHotkeyType::setAsSystemEffects:
        return "for setting " + quoted + " as the system effects device.";
    default:
        return {};
    }
}

std::shared_ptr<TNHotkey> deviceHotkey(const DevicePtr& device, TNHotkeyType type)
{
    // Creates the device's entry if there is none. References into a std::map survive later
    // insertions, so this one is still good at the emplace below.
    auto& byType = cache()[device];
    if (auto found = byType.find(type); found != byType.end())
        return found->second;
    std::shared_ptr<TNHotkey> hotkey =
        TNHotKeyManager::shared()->hotkey(TNHotkeyIdentifier::device(device->reference().string(), type), false);
    // The action and phrase are set before activation, so the key is never registered without
    // them.
    hotkey->action = actionFor(device, type);
    hotkey->registrationPreventionReason = deviceHotkeyPurpose(*device, type);
    // The manager may hand back a hot key that is already active. The old state is read before it
    // is overwritten, so registration is updated only when the key goes from inactive to active.
    const bool wasActive = hotkey->active;
    hotkey->active = true;
    if (!wasActive)
        hotkey->updateRegistration();
    byType.emplace(type, hotkey);
    return hotkey;
}

void makeHotkeys(const DevicePtr& device)
{
    // Can be repeated for the same device: types already cached are returned untouched.
    for (TNHotkeyType type : deviceHotkeyTypes(*device))
        (void)deviceHotkey(device, type);
}

void forgetDeviceHotkeys()
{
    // Also drops the cache's hold on the devices. A hot key held elsewhere lives on with its
    // action.
    cache().clear();
}

// HDXDevice+TNDeviceControl: the installed replacements, the volume ramp and the added settings.
#include "HDXDevice+TNDeviceControl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>

#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "HDXDevice+TNDeviceAnnouncement.h"
#include "HDXDevice+TNDeviceAttached.h"
#include "HDXDevice+TNDeviceFormatTexts.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNDeviceIdentity.h"
#include "MWDebugCenter.h"
#include "RLYManager.h"
#include "RLYNetworkDevice.h"
#include "TNAudioDebugLog.h"
#include "TNAudioVolumeSmoothing.h"
#include "TNDeviceMaxVolume.h"
#include "TNUserNotificationCenter.h"
#include "ValueRamp.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/Queue.h"

using platform::foundation::Value;

namespace {

// The key every replacement is installed under, and through which the tn*
// functions reach what it replaced.
const std::string kInstallKey = "TNDeviceControl";
// Set by the first installer with an atomic exchange, so simultaneous calls do not install the
// replacements twice.
std::atomic<bool> s_installed{false};

// One volume change in progress. The ramp's own fields are set before it is
// attached and only read afterwards; `reached` is what the last step applied,
// for a newer change to start from.
struct VolumeRamp {
    ValueRamp ramp;
    // Atomic because the ramp's task writes it while a newer volume change reads it on another
    // thread, without the device's lock.
    std::atomic<double> reached{0};
};
static_assert(std::atomic<double>::is_always_lock_free);

// Only the address serves as the key; the value is not read.
const char kVolumeRampKey = 0;

// Far below any step a ramp makes, far above a rounding of one.
constexpr double kTargetSnap = 1e-9;

// Read and written only inside withLock().
struct RampSlot {
    std::shared_ptr<VolumeRamp> current;
};

RampSlot& rampSlotOf(const HDXDevice& device)
{
    // The slot is made on first use, so merely asking whether a device has a ramp attaches an
    // empty one.
    return attachedState<RampSlot>(device, &kVolumeRampKey);
}

std::shared_ptr<VolumeRamp> attachedRamp(const HDXDevice& device)
{
    // The slot is fetched before the lock is taken, because attachedState() takes the same lock
    // itself. What is returned is a shared pointer copied under the lock, so the ramp stays alive
    // for the caller even if it is detached right afterwards.
    RampSlot& slot = rampSlotOf(device);
    return withLock(device, [&] { return slot.current; });
}

// Detaches `ramp` only while it is still the attached one: a superseded
// ramp's last step must not take the newer ramp away.
void detachRamp(const HDXDevice& device, const std::shared_ptr<VolumeRamp>& ramp)
{
    RampSlot& slot = rampSlotOf(device);
    withLock(device, [&] {
        if (slot.current == ramp)
            slot.current = nullptr;
    });
}

std::optional<double> overrideDouble(const HDXDevice& device, std::string_view key)
{
    std::optional<Value> stored = device.overrideForKey(key);
    // A missing override and one that gives no double both come out as nothing, which leaves the
    // default to the caller.
    return stored ? stored->doubleValue() : std::nullopt;
}

std::optional<bool> overrideBool(const HDXDevice& device, std::string_view key)
{
    std::optional<Value> stored = device.overrideForKey(key);
    return stored ? stored->boolean() : std::nullopt;
}

std::shared_ptr<HDXDevice> sharedOf(const HDXDevice& device)
{
    // Needs a device that is owned by a shared_ptr; for any other, shared_from_this() throws
    // std::bad_weak_ptr. The const is dropped because the announcement and notification calls take
    // a mutable device.
    return std::const_pointer_cast<HDXDevice>(device.shared_from_this());
}

double storedSoftwareVolume(const HDXDevice& device)
{
    // A device whose software volume was never stored counts as being at full volume.
    return overrideDouble(device, SVKVolumeKey).value_or(1.0);
}

bool usesHardwareMute(const HDXDevice& device)
{
    // Inputs always use the hardware mute. An output uses it only when it has one and software
    // volume is off; otherwise the mute is the SVKMutedKey override. Setter and getter both ask
    // here, so a mute is read from where it was written.
    return device.isInput() || (device.hasMute() && !SVKEnabled(device));
}

// One step of a volume change: the hardware volume, or the stored software volume.
void applyVolume(HDXDevice& device, double value, double target, const std::shared_ptr<VolumeRamp>& ramp)
{
    // Without a hardware volume, a step within the tolerance of the stored value is not written,
    // which saves its notifications. The notifications are nested: the virtual volume is announced
    // first and completed last.
    if (device.hasVolume()) {
        (void)tnSetVolume(device, value);
    } else if (std::abs(value - storedSoftwareVolume(device)) > TNDeviceSoftwareVolumeTolerance) {
        notifyWillChange(device, std::string(TNAudioVirtualVolumeKeyPath));
        notifyWillChange(device, "volume");
        device.setOverride(Value(value), SVKVolumeKey);
        notifyDidChange(device, "volume");
        notifyDidChange(device, std::string(TNAudioVirtualVolumeKeyPath));
    }
    // Recorded after the step was applied, so a newer change does not start from a value the
    // device has not yet been given.
    if (ramp)
        ramp->reached = value;
    // Reaching the target detaches the ramp even when the write itself was skipped as too small.
    // From then on replacedVolume() reads the device or the stored override instead of the ramp's
    // target.
    if (value == target && ramp)
        detachRamp(device, ramp);
}

// The ramp owns its task, and a task keeps its arguments until the task itself goes: the ramp is passed weakly, and
// held only while the steps run, or the two would keep each other for good.
platform::concurrency::Async<void> runVolumeRamp(std::shared_ptr<HDXDevice> device, std::weak_ptr<VolumeRamp> weakRamp,
    double until)
{
    // An empty pointer means the ramp was replaced and released before its task got to run; there
    // is nothing left to apply.
    const std::shared_ptr<VolumeRamp> ramp = weakRamp.lock();
    if (!ramp)
        co_return;
    const double target = ramp->ramp.to;
    co_await ramp->ramp.run(until, [&](double value) {
        // The last step's sum can miss the target by a rounding, and then the
        // ramp would never end on it: a value that close is the target.
        applyVolume(*device, std::abs(value - target) <= kTargetSnap ? target : value, target, ramp);
    });
    // Covers a run that returns without having applied its target. After a normal end, or when a
    // newer ramp has taken over, this does nothing.
    detachRamp(*device, ramp);
}

std::string rampDebugLine(const HDXDevice& device, double from, double to, double duration)
{
    std::ostringstream line;
    line << device.description() << " ramping volume from " << from << " -> " << to << " duration: " << duration;
    return line.str();
}

bool replacedSetVolume(HDXDevice& device, double requested)
{
    // A request that is not a number would otherwise come out as the maximum volume.
    if (std::isnan(requested))
        return false;
    // With a maximum of 0.8, a request of 1.0 becomes 0.8 and one of 0.5 stays. A request of -0.2
    // passes this line and is raised to 0 by the next test, as is the result of a negative
    // maximum.
    double volume = requested < maxVolume(device) ? requested : maxVolume(device);
    if (!(volume >= 0))
        volume = 0;
    // The limited volume is recorded, not the requested one, so the locked value never exceeds the
    // device's maximum at this moment.
    recordLockedValue(device, Value(volume), LockedSettings::volume);
    // Turning the volume up from mute makes the device audible again; a volume of 0 leaves the
    // mute alone. The call goes through the mute hook, so the unmuting is recorded and announced
    // like any other.
    if (volume > 0 && device.isMuted())
        (void)device.setMuted(false);

    // The detached ramp task and the queued announcement may outlive this call, and this pointer
    // keeps the device alive for them.
    auto shared = sharedOf(device);
    bool result = true;
    // Inputs are set in one step without a ramp, and only they return the hardware's answer. For
    // an output the steps may still lie ahead, so the result stays true.
    if (device.isInput()) {
        result = tnSetVolume(device, volume);
    } else {
        // If a ramp from 0.2 to 0.8 has got to 0.5 when 0.1 is requested, the new one runs from
        // 0.5 to 0.1. volume() would have given 0.8, the old target, and the sound would jump.
        std::shared_ptr<VolumeRamp> running = attachedRamp(device);
        // A change during a ramp glides on from where the ramp got to, not from its target.
        const double from = running ? running->reached.load() : device.volume();
        const double duration = TNAudioVolumeSmoothing::smoothVolumeDuration();
        auto ramp = std::make_shared<VolumeRamp>();
        ramp->ramp.from = from;
        ramp->ramp.to = volume;
        ramp->ramp.duration = duration;
        ramp->ramp.callbackRate = TNDeviceVolumeRampCallbackRate;
        ramp->ramp.currentValue = from;
        // Starts at the present volume, so that a change arriving before the first step does not
        // take 0 for the point reached.
        ramp->reached = from;

        RampSlot& slot = rampSlotOf(device);
        // The old task is moved out of its ramp under the lock, so of several simultaneous changes
        // only one gets it to cancel. The old ramp itself stays attached until the new one
        // replaces it below.
        std::optional<platform::concurrency::Task<void>> superseded = withLock(device, [&] {
            std::optional<platform::concurrency::Task<void>> task;
            if (slot.current)
                task = std::exchange(slot.current->ramp.task, std::nullopt);
            return task;
        });
        // Outside the lock: the cancelled task's last step may be waiting for it.
        if (superseded)
            superseded->cancel();
        // Attached before any step is applied: the last step detaches the ramp, and one that was
        // attached after its last step would stay for good. From here on volume() reports the new
        // target.
        withLock(device, [&] { slot.current = ramp; });

        if (duration > 0 && TNAudioDebugLogIsActive())
            MWLogDebuggerMessage(TNAudioDebuggerName, rampDebugLine(device, from, volume, duration));
        // With no distance to cover or no duration, the volume is applied in a single step. As
        // that value is also the target, the same call detaches the ramp again.
        if ((from != volume || std::isnan(from)) && duration > 0) {
            // The end is a fixed moment on the ramp's own clock, so a late start of the task
            // shortens the glide rather than moving its end.
            const double until = ValueRamp::mediaTime() + duration;
            auto task = platform::concurrency::runDetached(runVolumeRamp, shared, std::weak_ptr<VolumeRamp>(ramp), until);
            // Stored under the lock, because a newer change takes the task out under the same
            // lock.
            withLock(device, [&] { ramp->ramp.task = std::move(task); });
        } else {
            applyVolume(device, volume, volume, ramp);
        }
    }
    // Asked for right away and not at the end of the ramp: a listener that reads volume() during
    // the ramp already gets the final value.
    queueDeviceChangeAnnouncement(shared);
    return result;
}

double replacedVolume(const HDXDevice& device)
{
    // While a ramp runs, its target is reported instead of the momentary level, so a control
    // showing this value does not creep along with the steps.
    if (std::shared_ptr<VolumeRamp> running = attachedRamp(device))
        return running->ramp.to;
    if (device.hasVolume())
        return tnVolume(device);
    return storedSoftwareVolume(device);
}

bool replacedSetBalance(HDXDevice& device, double balance)
{
    // A device with a balance of its own handles the value itself, and no override is written for
    // it.
    if (device.hasBalance())
        return tnSetBalance(device, balance);
    // Refused rather than stored: a balance that is not a number would pan nowhere.
    if (std::isnan(balance))
        return false;
    // The range -1 to 1 is stored as 0 to 1: -1 becomes 0, the centre 0 becomes 0.5, and 0.5
    // becomes 0.75. Values beyond the ends are cut, so 3 is stored as 1.
    const double stored = std::clamp(balance * 0.5 + 0.5, 0.0, 1.0);
    notifyWillChange(device, "balance");
    device.setOverride(Value(stored), TNDeviceBalanceOverrideKey);
    notifyDidChange(device, "balance");
    return true;
}

double replacedBalance(const HDXDevice& device)
{
    if (device.hasBalance())
        return tnBalance(device);
    std::optional<double> stored = overrideDouble(device, TNDeviceBalanceOverrideKey);
    // Reverses the mapping of replacedSetBalance(): a stored 0.75 gives 0.5. Nothing stored means
    // the centre.
    return stored ? (*stored - 0.5) * 2 : 0.0;
}

bool replacedSetMuted(HDXDevice& device, bool muted)
{
    // Recorded before either path is taken, so the locked value follows the request even if the
    // hardware refuses it.
    recordLockedValue(device, Value(muted), LockedSettings::muted);
    bool result = true;
    if (usesHardwareMute(device)) {
        result = tnSetMuted(device, muted);
    } else {
        if (!muted && SVKEnabled(device)) {
            // The hardware mute from before software volume was forced would keep the device silent.
            (void)tnSetMuted(device, false);
            (void)device._updateCachedProperties();
        }
        // The virtual volume is announced along with the mute, so that its observers are told of a
        // software mute too.
        notifyWillChange(device, std::string(TNAudioVirtualVolumeKeyPath));
        notifyWillChange(device, "isMuted");
        device.setOverride(Value(muted), SVKMutedKey);
        notifyDidChange(device, "isMuted");
        notifyDidChange(device, std::string(TNAudioVirtualVolumeKeyPath));
    }
    queueDeviceChangeAnnouncement(sharedOf(device));
    return result;
}

bool replacedIsMuted(const HDXDevice& device)
{
    // Makes the same choice as the setter. A software mute that was never stored counts as not
    // muted.
    if (usesHardwareMute(device))
        return tnIsMuted(device);
    return overrideBool(device, SVKMutedKey).value_or(false);
}

// The application's own change of rate must not tell the user about itself.
void suspendSampleRateNotice()
{
    platform::dispatch::Queue::main()->async(
        [] { TNUserNotificationCenter::shared()->suspend({TNNotificationID::sampleRateChanged}); });
}

bool replacedSetSampleRate(HDXDevice& device, double sampleRate)
{
    recordLockedValue(device, Value(sampleRate), LockedSettings::sampleRate);
    suspendSampleRateNotice();
    const bool result = tnSetSampleRate(device, sampleRate);
    // Signalled directly rather than through queueDeviceChangeAnnouncement(), so a held mouse
    // button does not delay it. It is sent whatever the result, so listeners read the rate again
    // after a refusal as well.
    notifyChanged(sharedOf(device));
    return result;
}

bool replacedSetStreamFormat(HDXDevice& device, const HDXBasicStream& format)
{
    // Of the whole format only the sample rate is recorded; the rest of the format is not part of
    // what is kept here.
    recordLockedValue(device, Value(format.sampleRate()), LockedSettings::sampleRate);
    suspendSampleRateNotice();
    const bool result = tnSetStreamFormat(device, format);
    notifyChanged(sharedOf(device));
    return result;
}

void replacedSetOverride(HDXDevice& device, std::optional<Value> value, std::string_view key)
{
    // The value is stored before anyone is told, so the broadcast and the announcement find it in
    // place.
    tnSetOverride(device, std::move(value), key);
    // Route processes keep their own copy of a receiver's volume path.
    if (key == HDXDeviceHasVolumeKey && isRLYDevice(device))
        RLYManager::shared()->broadcastDeviceOverrideChanged();
    // Every override written through the hook ends here, including the steps of a software volume
    // ramp. The deferral while a mouse button is down joins such a burst into one signal.
    queueDeviceChangeAnnouncement(sharedOf(device));
}

// The added members, readable (and the settings writable) by key like the library's own.
void registerAddedKeys()
{
    using platform::observation::AnyValue;
    using DevicePtr = std::shared_ptr<HDXDevice>;
    // Builds the entry of an on/off setting from its getter and setter. A value that is not a bool
    // changes nothing, and the write reports false.
    const auto flag = [](const char* key, bool (*getter)(const HDXDevice&), void (*setter)(HDXDevice&, bool)) {
        HDXDevice::addExtensionKey(key, {[getter](const DevicePtr& d) { return AnyValue(getter(*d)); },
                                            [setter](const DevicePtr& d, const AnyValue& value) {
                                                const bool* flag = value.get<bool>();
                                                if (flag)
                                                    setter(*d, *flag);
                                                return flag != nullptr;
                                            },
                                            {}});
    };
    flag("hiddenFromUI", hiddenFromUI, setHiddenFromUI);
    flag("outputOnly", outputOnly, setOutputOnly);
    flag("forceSoftwareVolume", forceSoftwareVolume, setForceSoftwareVolume);
    // An absent value clears the nickname, while a present value of another type is refused. On
    // reading, a device without a nickname gives an empty value, not an empty string.
    HDXDevice::addExtensionKey("nickname", {[](const DevicePtr& d) {
                                                auto name = nickname(*d);
                                                return name ? AnyValue(*name) : AnyValue();
                                            },
                                               [](const DevicePtr& d, const AnyValue& value) {
                                                   const auto* text = value.get<std::string>();
                                                   if (!text && value.isPresent())
                                                       return false;
                                                   setNickname(*d, text ? std::optional<std::string>(*text) : std::nullopt);
                                                   return true;
                                               },
                                               {}});
    // The write reports false both for a value that is not a double and for one that
    // setMaxVolume() refuses, which is a value that is not a number.
    HDXDevice::addExtensionKey("maxVolume", {[](const DevicePtr& d) { return AnyValue(maxVolume(*d)); },
                                                [](const DevicePtr& d, const AnyValue& value) {
                                                    const double* volume = value.get<double>();
                                                    return volume && setMaxVolume(*d, *volume);
                                                },
                                                {}});
    // The null setter leaves the key readable only: whether a device is dual follows from its
    // counterpart and is not stored.
    HDXDevice::addExtensionKey("isDualDevice", {[](const DevicePtr& d) { return AnyValue(isDualDevice(*d)); }, nullptr, {}});
    HDXDevice::addExtensionKey("isBluetoothDual", {[](const DevicePtr& d) { return AnyValue(isBluetoothDual(*d)); }, nullptr, {}});
    registerDeviceLockKeys();
    registerFormatTextKeys();
}

} // namespace

void installDeviceSwizzles()
{
    // The exchange sets the flag and tells whether it was set before, so only the first call goes
    // on. A restore clears it and allows another installation.
    if (s_installed.exchange(true))
        return;
    // The keys stay once added: a test's restore below takes out the replacements only.
    static const bool keysAdded = (registerAddedKeys(), true);
    (void)keysAdded;
    // The first argument of each replacement is left unused. The replaced functions reach the
    // earlier behaviour through the tn* functions, which look it up by the same install key.
    HDXDevice::setVolumeHook().install(kInstallKey, [](const auto&, HDXDevice& d, double v) { return replacedSetVolume(d, v); });
    HDXDevice::volumeHook().install(kInstallKey, [](const auto&, const HDXDevice& d) { return replacedVolume(d); });
    HDXDevice::setBalanceHook().install(kInstallKey, [](const auto&, HDXDevice& d, double b) { return replacedSetBalance(d, b); });
    HDXDevice::balanceHook().install(kInstallKey, [](const auto&, const HDXDevice& d) { return replacedBalance(d); });
    HDXDevice::setMutedHook().install(kInstallKey, [](const auto&, HDXDevice& d, bool m) { return replacedSetMuted(d, m); });
    HDXDevice::isMutedHook().install(kInstallKey, [](const auto&, const HDXDevice& d) { return replacedIsMuted(d); });
    HDXDevice::setSampleRateHook().install(kInstallKey,
        [](const auto&, HDXDevice& d, double rate) { return replacedSetSampleRate(d, rate); });
    HDXDevice::setStreamFormatHook().install(kInstallKey,
        [](const auto&, HDXDevice& d, const HDXBasicStream& format) { return replacedSetStreamFormat(d, format); });
    HDXDevice::nameWithSourceHook().install(kInstallKey, [](const auto&, const HDXDevice& d) { return replacedNameWithSource(d); });
    HDXDevice::displayNameHook().install(kInstallKey, [](const auto&, const HDXDevice& d) { return replacedDisplayName(d); });
    HDXDevice::displayNameWithSourceHook().install(kInstallKey,
        [](const auto&, const HDXDevice& d) { return replacedDisplayNameWithSource(d); });
    HDXDevice::setOverrideHook().install(kInstallKey, [](const auto&, HDXDevice& d, std::optional<Value> value, std::string_view key) {
        replacedSetOverride(d, std::move(value), key);
    });
}

bool deviceSwizzlesInstalled()
{
    return s_installed;
}

void vlDoSwizzle()
{
    installDeviceSwizzles();
    installDeviceManagerSwizzles();
    installDeviceReferenceSwizzles();
}

void restoreDeviceSwizzlesForTesting()
{
    HDXDevice::setVolumeHook().restore(kInstallKey);
    HDXDevice::volumeHook().restore(kInstallKey);
    HDXDevice::setBalanceHook().restore(kInstallKey);
    HDXDevice::balanceHook().restore(kInstallKey);
    HDXDevice::setMutedHook().restore(kInstallKey);
    HDXDevice::isMutedHook().restore(kInstallKey);
    HDXDevice::setSampleRateHook().restore(kInstallKey);
    HDXDevice::setStreamFormatHook().restore(kInstallKey);
    HDXDevice::nameWithSourceHook().restore(kInstallKey);
    HDXDevice::displayNameHook().restore(kInstallKey);
    HDXDevice::displayNameWithSourceHook().restore(kInstallKey);
    HDXDevice::setOverrideHook().restore(kInstallKey);
    // Cleared only after the hooks above are restored; while they are being taken out, an
    // installation attempt still returns without adding them again.
    s_installed = false;
    restoreDeviceIdentitySwizzlesForTesting();
}

bool tnSetVolume(HDXDevice& device, double volume)
{
    // The replacements must come through here and not through device.setVolume(): that would enter
    // the hook again and call replacedSetVolume() without end. The same holds for the other tn*
    // functions below.
    return HDXDevice::setVolumeHook().callPrevious(kInstallKey, device, volume);
}

double tnVolume(const HDXDevice& device)
{
    return HDXDevice::volumeHook().callPrevious(kInstallKey, device);
}

bool tnSetBalance(HDXDevice& device, double balance)
{
    return HDXDevice::setBalanceHook().callPrevious(kInstallKey, device, balance);
}

double tnBalance(const HDXDevice& device)
{
    return HDXDevice::balanceHook().callPrevious(kInstallKey, device);
}

bool tnSetMuted(HDXDevice& device, bool muted)
{
    return HDXDevice::setMutedHook().callPrevious(kInstallKey, device, muted);
}

bool tnIsMuted(const HDXDevice& device)
{
    // Gives the state beneath the replacement, which can differ from isMuted() while the software
    // mute is in use. setForceSoftwareVolume() relies on this difference.
    return HDXDevice::isMutedHook().callPrevious(kInstallKey, device);
}

bool tnSetSampleRate(HDXDevice& device, double sampleRate)
{
    return HDXDevice::setSampleRateHook().callPrevious(kInstallKey, device, sampleRate);
}

bool tnSetStreamFormat(HDXDevice& device, const HDXBasicStream& format)
{
    return HDXDevice::setStreamFormatHook().callPrevious(kInstallKey, device, format);
}

std::string tnNameWithSource(const HDXDevice& device)
{
    return HDXDevice::nameWithSourceHook().callPrevious(kInstallKey, device);
}

std::string tnDisplayName(const HDXDevice& device)
{
    return HDXDevice::displayNameHook().callPrevious(kInstallKey, device);
}

std::string tnDisplayNameWithSource(const HDXDevice& device)
{
    return HDXDevice::displayNameWithSourceHook().callPrevious(kInstallKey, device);
}

void tnSetOverride(HDXDevice& device, std::optional<Value> value, std::string_view key)
{
    HDXDevice::setOverrideHook().callPrevious(kInstallKey, device, std::move(value), key);
}

double maxVolume(const HDXDevice& device)
{
    std::optional<double> stored = overrideDouble(device, TNDeviceMaxVolumeOverrideKey);
    // A stored value that is not a number is passed over. As a limit it would fail both
    // comparisons in replacedSetVolume() and turn every request into 0.
    return stored && !std::isnan(*stored) ? *stored : 1.0;
}

bool setMaxVolume(HDXDevice& device, double value)
{
    if (std::isnan(value))
        return false;
    notifyWillChange(device, "maxVolume");
    device.setOverride(Value(value), TNDeviceMaxVolumeOverrideKey);
    notifyDidChange(device, "maxVolume");
    // The value lives in two places, the override and this object, and they are kept alike by
    // being written together. It is not limited here: a negative maximum makes replacedSetVolume()
    // settle on 0.
    maxVolumeOfDevice(device)->set(value);
    queueDeviceChangeAnnouncement(sharedOf(device));
    return true;
}

bool outputOnly(const HDXDevice& device)
{
    return overrideBool(device, TNDeviceOutputOnlyOverrideKey).value_or(false);
}

void setOutputOnly(HDXDevice& device, bool value)
{
    notifyWillChange(device, "outputOnly");
    device.setOverride(Value(value), TNDeviceOutputOnlyOverrideKey);
    notifyDidChange(device, "outputOnly");
    notifyChanged(sharedOf(device));
    // The other direction sets it back here only while the two differ, so this stops there.
    if (auto other = counterpart(sharedOf(device)); other && outputOnly(*other) != value)
        setOutputOnly(*other, value);
}

bool forceSoftwareVolume(const HDXDevice& device)
{
    // Only a stored false counts as forced. A missing override compares unequal to false, so an
    // untouched device is not forced.
    return overrideBool(device, HDXDeviceHasVolumeKey) == false;
}

void setForceSoftwareVolume(HDXDevice& device, bool force)
{
    (void)device._updateCachedProperties();
    // Both mute states are read before the override changes and before the volume is set, since
    // either step can alter what is read. Without a stored software mute, the hardware's state
    // stands in for it.
    const bool hardwareMuted = tnIsMuted(device);
    const bool softwareMuted = overrideBool(device, SVKMutedKey).value_or(hardwareMuted);
    // All four keys are opened before the override switches the path, because their getters may
    // answer differently from that moment.
    for (const char* key : {"hasMute", "hasVolume", "volume", "isMuted"})
        notifyWillChange(device, key);
    // Turning the setting off removes the override instead of storing true, so the device's own
    // answer about its volume applies again.
    device.setOverride(force ? std::optional<Value>(Value(false)) : std::nullopt, HDXDeviceHasVolumeKey);
    notifyDidChange(device, "hasMute");
    notifyDidChange(device, "hasVolume");
    // Moves the volume onto the newly chosen path.
    (void)device.setVolume(std::min(device.volume(), maxVolume(device)));
    // Must follow setVolume(), which unmutes the device when the volume is above 0. A device muted
    // in hardware thus stays muted when software volume is forced, and one muted in software has
    // its hardware muted when the setting is turned off. Inputs are left out because their mute is
    // the hardware's in both cases.
    if (!device.isInput()) {
        if (force)
            device.setOverride(Value(hardwareMuted), SVKMutedKey);
        else
            (void)tnSetMuted(device, softwareMuted);
    }
    (void)device._updateCachedProperties();
    // Closed only now, when volume and mute have settled on the new path; observers reading
    // earlier could see a state in between.
    notifyDidChange(device, "volume");
    notifyDidChange(device, "isMuted");
    notifyChanged(sharedOf(device));
    // The counterpart follows, and its own call comes back here to find both devices alike, which
    // ends the recursion after one round.
    if (auto other = counterpart(sharedOf(device)); other && forceSoftwareVolume(*other) != force)
        setForceSoftwareVolume(*other, force);
}

bool isDualDevice(const HDXDevice& device)
{
    return counterpart(sharedOf(device)) != nullptr;
}

bool isBluetoothDual(const HDXDevice& device)
{
    return device.isBluetooth() && isDualDevice(device);
}

bool hasVolumeRamp(const HDXDevice& device)
{
    // True from the moment a ramp is attached until its target is applied, its run ends or an
    // immediate change replaces it.
    return attachedRamp(device) != nullptr;
}

// HDXDeviceManager+TNAudioSystemDevices: the tracked system output, input and effects devices, their setters and the alerts setting.
#include "HDXDeviceManager+TNAudioSystemDevices.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNAudioChanges.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioPreferredDevices.h"
#include "HDXDeviceManager+TNAudioSleepSafeNotifier.h"
#include "TNAudioCancellableBag.h"
#include "TNAudioDebugLog.h"
#include "TNAudioEngineLink.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/CoreAudio/AudioHardware.h"
#include "platform/Defaults/Preferences.h"

using platform::combine::AnyCancellable;
using platform::combine::PassthroughSubject;
using platform::combine::Void;
using platform::defaults::Preferences;
using platform::defaults::PreferencesHost;
using platform::defaults::PreferencesUser;
using platform::dispatch::Queue;
using platform::observation::Notification;
using platform::observation::Observable;

namespace {

// Keeps a process-wide table of the system's output, input and effects devices in step with the
// library's defaults and announces the differences. Observers of the defaults, wake and session
// notices all lead to one refresh pass, which compares each entry with the live device under the
// lock and announces outside it. The setters leave the table alone: they queue a HAL write, and
// its effect comes back through the observers. The effects device has a second source, a
// preference that decides whether alerts follow the main output.
constexpr AudioObjectPropertySelector kDefaultOutputDevice = kFourCC("dOut");
constexpr AudioObjectPropertySelector kDefaultInputDevice = kFourCC("dIn ");
constexpr AudioObjectPropertySelector kDefaultSystemOutputDevice = kFourCC("sOut");

constexpr const char* kSoundPreferencesDomain = "com.apple.soundpref";
constexpr const char* kAlertsUseMainDeviceKey = "AlertsUseMainDevice";

using Device = std::shared_ptr<HDXDevice>;

// Process-wide, never destroyed: read from the library's threads while the process exits.
struct SystemDeviceTable {
    // The current-system-device lock: held around single reads and writes
    // of `devices` and the priming, never while announcing or logging.
    std::mutex lock;
    // A kind without an entry is not tracked: the getters read it live and the refresh pass skips
    // it. Entries are not erased, so after the tracking is cancelled the getters go on answering
    // the device stored last.
    std::map<TNAudioSystemDeviceType, Device> devices;   // Guarded by lock.
    std::atomic<bool> systemSleeping{false};

    // Must stay apart from `lock`: liveSystemDevice fetches the resolver while a refresh pass
    // holds `lock`, and locking one std::mutex twice on a thread would deadlock.
    std::mutex settingsMutex;
    TNAudioSystemOutputResolver resolver;   // Guarded by settingsMutex.

    PassthroughSubject<Device> systemOutputSwitching;
    PassthroughSubject<Void> objectWillChange;
};

SystemDeviceTable& table()
{
    static auto* shared = new SystemDeviceTable;
    return *shared;
}

// "currentSystemOutput", "currentSystemInput" or "currentSystemEffects".
std::string keyPath(TNAudioSystemDeviceType kind)
{
    std::string kindName(name(kind));
    // Only the first letter is raised, so "output" gives "Output" and the key
    // "currentSystemOutput". The cast matters because toupper is undefined for negative char
    // values.
    kindName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kindName[0])));
    return "currentSystem" + kindName;
}

// Returns a copy, so that the resolver is called with settingsMutex released.
TNAudioSystemOutputResolver systemOutputResolver()
{
    std::lock_guard lock(table().settingsMutex);
    return table().resolver;
}

// The placeholders stand ready before any pass takes the table lock, so
// that no device is ever made while it is held.
struct Fallbacks {
    Device output = dummySystemOutput();
    Device input = dummySystemInput();
};

// What the library reports now for `kind`, a placeholder where it reports none.
Device liveSystemDevice(HDXDeviceManager& manager, TNAudioSystemDeviceType kind, const Fallbacks& fallbacks)
{
    switch (kind) {
    case TNAudioSystemDeviceType::output: {
        Device reported = manager.defaultOutputDevice();
        // With nothing reported the placeholder is returned at once, and the resolver is not asked
        // about it.
        if (!reported)
            return fallbacks.output;
        auto resolver = systemOutputResolver();
        // During the priming and the refresh pass this call runs with the table lock held, so a
        // resolver must not call the tracked getters, which take the same lock.
        Device replacement = resolver ? resolver(reported) : nullptr;
        return replacement ? replacement : reported;
    }
    case TNAudioSystemDeviceType::input: {
        Device reported = manager.defaultInputDevice();
        return reported ? reported : fallbacks.input;
    }
    case TNAudioSystemDeviceType::effects: {
        Device reported = manager.soundEffectsDevice();
        // Alerts are an output as well, so they share the output's placeholder.
        return reported ? reported : fallbacks.output;
    }
    }
    return fallbacks.output;
}

Device trackedOrLive(HDXDeviceManager& manager, TNAudioSystemDeviceType kind)
{
    Fallbacks fallbacks;
    {
        std::lock_guard lock(table().lock);
        if (auto found = table().devices.find(kind); found != table().devices.end())
            return found->second;
    }
    // Reached only for a kind without an entry. The lock is released by now and the result is not
    // stored, so reading a device early does not start its tracking.
    return liveSystemDevice(manager, kind, fallbacks);
}

void debugLine(std::string text)
{
    // The closure borrows `text`, so it has to run before this function returns; it also moves the
    // text out, so only a first call yields the message.
    TNAudioDebugLog([&text] { return std::move(text); });
}

std::vector<Device> withSubdevices(const Device& device)
{
    std::vector<Device> devices{device};
    for (const auto& subdevice : subdevices(*device))
        devices.push_back(subdevice);
    return devices;
}

// Playback that the switch interrupts gets on-demand taps for a while:
// each device of one list that is not in the other (the previous output
// and its sub-devices against the new ones), removed ones first.
void enforceOnDemandTapsForSwitch(const Device& previous, const Device& next)
{
    auto before = withSubdevices(previous);
    auto after = withSubdevices(next);
    // Devices are compared by pointer. Going from a device A with sub-devices B and C to C alone,
    // `before` is A, B, C and `after` is C, so `changed` becomes A, B; C plays on through the
    // switch and is left out.
    std::vector<Device> changed;
    for (const auto& device : before) {
        if (std::find(after.begin(), after.end(), device) == after.end())
            changed.push_back(device);
    }
    for (const auto& device : after) {
        if (std::find(before.begin(), before.end(), device) == before.end())
            changed.push_back(device);
    }
    for (const auto& device : changed) {
        // The call carries nothing about the device, so it is repeated with the same arguments for
        // each affected one.
        if (changeAffectsPlayback(*device))
            TNAudioEngineLink::temporarilyEnforceOnDemandTaps(std::nullopt, [] { });
    }
}

// Opens nested will/did pairs around the switch and closes them in reverse order. The table
// already holds `next` when this runs, so an observer that reads the tracked output or input
// during the will-change gets the new device; the old one is known only from `previous`.
void announceChange(HDXDeviceManager& manager, TNAudioSystemDeviceType kind, const Device& previous, const Device& next)
{
    debugLine("System " + std::string(name(kind)) + " device changed from " + previous->description() + " -> "
        + next->description());
    const std::string key = keyPath(kind);
    // Fetched once, so that the will-change and did-change loops cover the same placeholders and
    // the pairs stay balanced.
    const auto placeholders = placeholderDevices(kind);

    manager.willChangeValueForKey(key);
    table().objectWillChange.send(Void());
    previous->willChangeValueForKey("isDefaultTN");
    for (const auto& placeholder : placeholders)
        placeholder->willChangeValueForKey("resolved");

    if (kind == TNAudioSystemDeviceType::output) {
        // Both steps sit inside the open pairs: the taps are requested before the new output is
        // sent to subscribers, and both come before any did-change.
        enforceOnDemandTapsForSwitch(previous, next);
        table().systemOutputSwitching.send(next);
    }

    for (auto placeholder = placeholders.rbegin(); placeholder != placeholders.rend(); ++placeholder)
        (*placeholder)->didChangeValueForKey("resolved");
    previous->didChangeValueForKey("isDefaultTN");
    // Opened only after the previous device's pair has closed, so observers of "isDefaultTN" hear
    // of the old default before the new one.
    next->willChangeValueForKey("isDefaultTN");
    next->didChangeValueForKey("isDefaultTN");
    manager.didChangeValueForKey(key);

    // The change signals wait until every key-value pair is closed.
    notifyChanged(previous);
    notifyChanged(next);
    for (const auto& placeholder : placeholders)
        notifyChanged(placeholder);
}

// Writes one default-device property on the system audio object and waits for the status. A null
// device or one without an audio object is refused before the caches are reset or the HAL is
// called.
OSStatus setDefaultDevice(HDXDeviceManager& manager, const Device& device, AudioObjectPropertySelector selector, bool isInput)
{
    if (!device)
        return kAudioHardwareBadObjectError;
    const std::string description = device->description();
    debugLine("setting default device " + description);
    AudioObjectID deviceID = device->deviceID();
    if (deviceID == kAudioObjectUnknown) {
        debugLine(description + " FAILED kAudioObjectUnknown");
        return kAudioHardwareBadObjectError;
    }
    // The reset also raises the caches' generation, so a list that another thread is building
    // right now is returned to its caller but not kept.
    resetSystemsPreferredDevicesCaches(manager);
    const AudioObjectPropertyAddress address{selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    OSStatus status = AudioObjectSetPropertyData(kAudioObjectSystemObject, &address, 0, nullptr, sizeof deviceID, &deviceID);
    if (status != kAudioHardwareNoError) {
        debugLine(description + " FAILED error: " + std::to_string(status));
        return status;
    }
    // An alert write leaves a pending pick alone. When alerts follow the output,
    // setDefaultOutputDevice writes the alert device first, and the pick must still be there for
    // the output write after it.
    if (selector != kDefaultSystemOutputDevice)
        consumeSystemDevicePick(device, isInput);
    return kAudioHardwareNoError;
}

// The device the system is asked to switch to: the USB side of headphones
// that show it, else the device itself.
Device switchTarget(const Device& device)
{
    Device usb = airpodsMaxUSBIfVisible(device);
    return usb ? usb : device;
}

// The common path of the three setters. The target is chosen on the caller's thread and the write
// runs on the serial change queue, so callers do not wait for the HAL and switches happen in the
// order they were asked for. If the manager is gone when the turn comes, the switch is dropped.
void switchLater(HDXDeviceManager& manager, const Device& device,
    OSStatus (*write)(HDXDeviceManager&, const Device&))
{
    if (!device)
        return;
    std::weak_ptr<HDXDeviceManager> weak = manager.shared_from_this();
    deviceChangeQueue()->async([weak, target = switchTarget(device), write] {
        if (auto manager = weak.lock())
            (void)write(*manager, target);   // The property follows the system, not the status.
    });
}

} // namespace

Device currentSystemOutput(HDXDeviceManager& manager)
{
    return trackedOrLive(manager, TNAudioSystemDeviceType::output);
}

Device currentSystemInput(HDXDeviceManager& manager)
{
    return trackedOrLive(manager, TNAudioSystemDeviceType::input);
}

Device currentSystemEffects(HDXDeviceManager& manager)
{
    // The table is not consulted here, yet the refresh pass goes on updating its effects entry, so
    // once alerts stop following the output the getter answers the real device straight away.
    if (alertsTrackingSystem(manager))
        return trackSystemEffectsDevice();
    return trackedOrLive(manager, TNAudioSystemDeviceType::effects);
}

void setCurrentSystemOutput(HDXDeviceManager& manager, const Device& device)
{
    switchLater(manager, device, setDefaultOutputDevice);
}

void setCurrentSystemInput(HDXDeviceManager& manager, const Device& device)
{
    switchLater(manager, device, setDefaultInputDevice);
}

void setCurrentSystemEffects(HDXDeviceManager& manager, const Device& device)
{
    if (!device)
        return;
    // A pointer comparison: only the placeholder object itself means "follow the output". Choosing
    // the current output by its own device turns the following off, even though the alerts play on
    // the same device for now.
    const bool tracking = device == trackSystemEffectsDevice();
    setAlertsTrackingSystem(manager, tracking);
    // The HAL is given the current output instead of the placeholder. With alerts on B and output
    // on A, choosing the placeholder turns the setting on and queues a switch of the alert device
    // to A; choosing C turns it off and queues a switch to C.
    switchLater(manager, tracking ? currentSystemOutput(manager) : device, setDefaultSystemOutputDevice);
}

OSStatus setDefaultOutputDevice(HDXDeviceManager& manager, const Device& device)
{
    // Alerts that follow the main output move with it; that write's status is not the caller's.
    if (alertsTrackingSystem(manager))
        (void)setDefaultDevice(manager, device, kDefaultSystemOutputDevice, false);
    // Attempted even when the alert write before it failed.
    return setDefaultDevice(manager, device, kDefaultOutputDevice, false);
}

OSStatus setDefaultInputDevice(HDXDeviceManager& manager, const Device& device)
{
    return setDefaultDevice(manager, device, kDefaultInputDevice, true);
}

OSStatus setDefaultSystemOutputDevice(HDXDeviceManager& manager, const Device& device)
{
    return setDefaultDevice(manager, device, kDefaultSystemOutputDevice, false);
}

bool alertsTrackingSystem(const HDXDeviceManager&)
{
    // Asked of the preferences at each call and not remembered here. A missing value, a number
    // such as 2 or a value of another type counts as off.
    auto value = Preferences::copyValue(kAlertsUseMainDeviceKey, kSoundPreferencesDomain, PreferencesUser::Current,
        PreferencesHost::Current);
    if (!value)
        return false;
    if (value->isBoolean())
        return *value->boolean();
    // A number reads as a Boolean only when it is 0 or 1.
    return value->isNumber() && value->doubleValue() == 1.0;
}

void setAlertsTrackingSystem(HDXDeviceManager& manager, bool tracking)
{
    // Compared before the write, since afterwards the old setting could no longer be told.
    // Repeating the present setting still writes it but announces nothing.
    const bool changes = alertsTrackingSystem(manager) != tracking;
    if (changes)
        manager.willChangeValueForKey("currentSystemEffects");
    // Stored as the number 1 or 0 rather than as a Boolean; alertsTrackingSystem reads either
    // form.
    auto written = Preferences::setValue(kAlertsUseMainDeviceKey, platform::foundation::Value(tracking ? 1 : 0),
        kSoundPreferencesDomain, PreferencesUser::Current, PreferencesHost::Current);
    if (!written)
        debugLine("AlertsUseMainDevice not written: " + written.error().message);
    Preferences::synchronize(kSoundPreferencesDomain, PreferencesUser::Current, PreferencesHost::Current);
    // Sent even when the write failed, because a will-change already announced needs its
    // did-change.
    if (changes)
        manager.didChangeValueForKey("currentSystemEffects");
}

void setSystemOutputResolver(TNAudioSystemOutputResolver resolver)
{
    std::lock_guard lock(table().settingsMutex);
    table().resolver = std::move(resolver);
}

PassthroughSubject<Device> systemOutputSwitching()
{
    return table().systemOutputSwitching;
}

PassthroughSubject<Void> objectWillChange(const HDXDeviceManager&)
{
    // The manager is not looked at: the signal belongs to the process-wide table, so all managers
    // share it.
    return table().objectWillChange;
}

const std::shared_ptr<Queue>& deviceChangeQueue()
{
    // Made on first use and never destroyed, so that switches may still be queued while the
    // process exits.
    static auto* queue = new std::shared_ptr<Queue>(Queue::createSerial("com.velmora.TNAudio.deviceChangeQueue"));
    return *queue;
}

void refreshCurrentSystemDevices(HDXDeviceManager& manager)
{
    auto& shared = table();
    // Skipping leaves the table as it was. The wake and session handlers run the pass again, and a
    // change made meanwhile is announced then, as a single step from the stored device to the live
    // one.
    if (shared.systemSleeping.load())
        return;
    if (!TNAudioEngineLink::isActiveSession())
        return;
    Fallbacks fallbacks;
    // Each kind is locked and announced by itself, so an observer of the output's change may still
    // find the former input or effects device in the table.
    for (TNAudioSystemDeviceType kind : TNAudioSystemDeviceTypeAllCases) {
        Device previous;
        Device next;
        {
            // Read, compare and store as one step: of two passes that race,
            // one announces a change and the other finds it done, and the
            // device stored last is the one the library reported last.
            std::lock_guard lock(shared.lock);
            auto found = shared.devices.find(kind);
            if (found == shared.devices.end())
                continue;
            next = liveSystemDevice(manager, kind, fallbacks);
            if (found->second == next)
                continue;
            // With A stored and B live, `previous` becomes A and the table holds B; a second pass
            // then compares B with B and moves on silently.
            previous = std::exchange(found->second, next);
        }
        // Must stay outside the lock: observers called from here may use the getters or run
        // another pass, and both lock the table.
        announceChange(manager, kind, previous, next);
    }
}

AnyCancellable startSystemDeviceTracking(HDXDeviceManager& manager)
{
    Fallbacks fallbacks;
    {
        std::lock_guard lock(table().lock);
        // Stored without an announcement. These entries are what the first refresh pass compares
        // with, and from here on the getters answer from the table.
        for (TNAudioSystemDeviceType kind : TNAudioSystemDeviceTypeAllCases)
            table().devices[kind] = liveSystemDevice(manager, kind, fallbacks);
    }

    std::weak_ptr<HDXDeviceManager> weak = manager.shared_from_this();
    auto refresh = [weak] {
        if (auto manager = weak.lock())
            refreshCurrentSystemDevices(*manager);
    };
    std::vector<std::shared_ptr<Observable::Observation>> observations;
    // A change of any one key runs the pass over all the kinds; those that did not change cost one
    // comparison and announce nothing.
    for (const char* key : {"defaultOutputDevice", "defaultInputDevice", "soundEffectsDevice"})
        observations.push_back(manager.observe(key, Observable::New, [refresh](const Observable::Change&) { refresh(); }));

    auto bag = TNAudioCancellableBag::init();
    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceWillSleepNotification)
        .sink([](const Notification&) { table().systemSleeping.store(true); })
        .store(bag->cancellable);
    platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceDidWakeNotification)
        .sink([refresh](const Notification&) {
            // Cleared first, as the pass returns at once while the flag is set.
            table().systemSleeping.store(false);
            refresh();
        })
        .store(bag->cancellable);
    // On the main queue: the engine has taken the session's new state by then.
    platform::combine::notificationPublisher(workspace, platform::appkit::WorkspaceSessionDidBecomeActiveNotification)
        .receiveOn(Queue::main())
        .sink([refresh](const Notification&) { refresh(); })
        .store(bag->cancellable);

    AnyCancellable notifier = addSleepSafeDeviceNotifier(manager, Queue::main(),
        [](const HDXDeviceSet& connected, const HDXDeviceSet& disconnected, const HDXDeviceSet& updated) {
            // The subject is fetched at each send, so one set later takes over from the next
            // change. This notifier only forwards; the table is refreshed by the observers and
            // notices above.
            deviceChangePassthroughSubject().send({connected, disconnected, updated});
        });

    // The closure owns the observations, the notifier and the bag, so the tracking lives as long
    // as the token. Observers are removed only if the manager still exists; the rest is cancelled
    // either way.
    return AnyCancellable([weak, observations, notifier, bag] {
        if (auto manager = weak.lock()) {
            for (const auto& observation : observations)
                manager->removeObserver(observation);
        }
        notifier.cancel();
        bag->cancelAll();
    });
}

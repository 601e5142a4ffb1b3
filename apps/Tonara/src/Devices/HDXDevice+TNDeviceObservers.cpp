// HDXDevice+TNDeviceObservers: the registry, the installation's steps in their order, and the delivery of one observed change.
#include "HDXDevice+TNDeviceObservers.h"

#include <utility>

#include "HDXDevice+TNAudioObservers.h"
#include "HDXDevice+TNDeviceAnnouncement.h"
#include "HDXDevice+TNDeviceLocks.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceNotices.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXProcess.h"
#include "TNAudioImmediateDispatch.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

using platform::combine::AnyCancellable;
using platform::combine::keyValuePublisher;
using platform::dispatch::Queue;
using platform::observation::AnyValue;
using platform::observation::Observable;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Announcement = HDXDeviceChangeAnnouncement;

namespace {

// Main thread only, never destroyed: the devices stay keys for the life of the process.
TNInstalledDeviceObservers& registry()
{
    static auto* const made = new TNInstalledDeviceObservers();
    return *made;
}

// Empty until setActionPhrasePreparer() fills it, so installObservers() tests it before calling.
TNDeviceInstallationStep& actionPhrasePreparer()
{
    static auto* const made = new TNDeviceInstallationStep();
    return *made;
}

// Indexing creates the device's entry if it is missing, and an entry alone makes
// observersInstalled() true. Storing a subscription for a device therefore marks it as installed.
void store(const DevicePtr& device, AnyCancellable subscription)
{
    registry()[device].push_back(std::move(subscription));
}

// The notices and enforcements touch the center, the focus requests and the
// system-device switches, all main-thread state; a change delivered on
// another thread goes there with its value, and finds the device still there
// since the registry keeps it.
void onMain(const DevicePtr& device, std::function<void(const DevicePtr&)> reaction)
{
    // The waiting block holds the device weakly. If forgetInstalledObservers() has dropped the
    // registry's reference meanwhile, the block does not prolong the device's life, and it does
    // nothing once the device is gone.
    asyncImmed(Queue::main(), [weak = std::weak_ptr<HDXDevice>(device), reaction = std::move(reaction)] {
        if (DevicePtr still = weak.lock())
            reaction(still);
    });
}

// Wraps a reaction that needs the main thread so that it can be handed to observe(). The value
// arrives by reference, so it is copied into the inner closure, which may run after the delivery
// has returned.
TNDeviceChangeReaction onMainQueue(std::function<void(const DevicePtr&, const AnyValue&)> reaction)
{
    return [reaction = std::move(reaction)](const DevicePtr& device, const AnyValue& value) {
        onMain(device, [reaction, value](const DevicePtr& still) { reaction(still, value); });
    };
}

// Each delivery does three things in turn: it queues the announcement on the main queue, notifies
// the dependent key if there is one, then runs the reaction. The last two happen on the delivering
// thread, so a reaction that touches main-thread state has to come through onMainQueue().
void subscribe(const DevicePtr& device, const std::string& keyPath, Announcement announce, const std::string* alsoNotifying,
    TNDeviceChangeReaction onChange)
{
    std::weak_ptr<HDXDevice> weak = device;
    // Copied, since the caller's string need not outlive this call while the subscription does.
    std::string notifying = alsoNotifying ? *alsoNotifying : std::string();
    // The sink captures the device weakly: a strong capture would let the subscription keep its
    // own device alive.
    AnyCancellable subscription = keyValuePublisher(device, keyPath, Observable::New)
                                      .sink([weak, announce, notifying, onChange = std::move(onChange)](const AnyValue& value) {
                                          DevicePtr device = weak.lock();
                                          if (!device)
                                              return;
                                          asyncImmed(Queue::main(), [weak, announce] {
                                              if (DevicePtr still = weak.lock())
                                                  announceChange(still, announce);
                                          });
                                          if (!notifying.empty()) {
                                              // The pair encloses no write: the dependent value
                                              // follows from the one that just changed, and the
                                              // pair only makes its observers read it again.
                                              device->willChangeValueForKey(notifying);
                                              device->didChangeValueForKey(notifying);
                                          }
                                          if (onChange)
                                              onChange(device, value);
                                      });
    // The publisher holds the device; the registry keeps both for the life of the process.
    store(device, std::move(subscription));
}

// Separate from the plain "volume" observation in installObservers(), which only announces and
// does so after the mouse is released. The maximum is enforced for each reported value without
// waiting for that.
void watchMaximumVolume(const DevicePtr& device)
{
    store(device, keyValuePublisher<double>(device, "volume").sink([weak = std::weak_ptr<HDXDevice>(device)](double volume) {
        if (DevicePtr device = weak.lock())
            onMain(device, [volume](const DevicePtr& still) { enforceMaximumVolume(still, volume); });
    }));
}

// Both keys are watched because either can complete the condition: an output-only device may
// become the default input, or the default input may be made output-only. Devices that are not
// Bluetooth inputs get no subscription here.
void watchBluetoothInputRole(const DevicePtr& device)
{
    if (!device->isInput() || !device->isBluetooth())
        return;
    auto enforce = onMainQueue([](const DevicePtr& device, const AnyValue&) { enforceOutputOnly(device); });
    observe(device, "isDefaultTN", Announcement::immediate, enforce);
    observe(device, "outputOnly", Announcement::immediate, enforce);
    // Runs once right away, because the device may already be an output-only system input when its
    // observers are installed.
    enforceOutputOnly(device);
}

// Three changes can give a hidden device a role: it becomes the default device, it becomes hidden,
// or the manager makes it the sound-effects device. The last is a property of the manager, so it
// needs a subscription of its own.
void watchHiddenDeviceRoles(const DevicePtr& device)
{
    auto prevent = onMainQueue([](const DevicePtr& device, const AnyValue&) { preventHiddenSystemDevice(device); });
    observe(device, "isDefaultTN", Announcement::immediate, prevent);
    observe(device, "hiddenFromUI", Announcement::immediate, prevent);
    store(device, keyValuePublisher<DevicePtr>(HDXDeviceManager::sharedDeviceManager(), "soundEffectsDevice")
                      .sink([weak = std::weak_ptr<HDXDevice>(device)](const DevicePtr& effects) {
                          DevicePtr device = weak.lock();
                          // Each installed device subscribes to the same manager property, so each
                          // hears of each change; only the device that was chosen goes on.
                          if (!device || !effects || effects != device)
                              return;
                          // Whether the device is hidden is asked after the hop, so the state at
                          // the time of the reaction counts and not that of the delivery.
                          onMain(device, [](const DevicePtr& still) {
                              if (hiddenFromUI(*still))
                                  preventHiddenSystemDevice(still);
                          });
                      }));
    // Covers a device that is already hidden and in a role at installation, for which no change
    // would arrive.
    preventHiddenSystemDevice(device);
}

// The new value is ignored: the next read computes the name afresh. It needs no hop to the main
// thread, as the caches have their own mutex.
void dropNameCache(const DevicePtr& device, const AnyValue&)
{
    invalidateDisplayNameCache(device);
}

} // namespace

const TNInstalledDeviceObservers& installedObservers()
{
    return registry();
}

// An empty entry counts too, so the answer is true from the moment installObservers() begins.
bool observersInstalled(const DevicePtr& device)
{
    return registry().count(device) != 0;
}

// The registry is empty before the first cancellation, so code that a cancellation triggers finds
// no half-cleared map. The devices themselves are released when the local map goes out of scope,
// and installObservers() can then install them anew.
void forgetInstalledObservers()
{
    // Cancelled outside the map: a cancellation may release the last other reference to a device.
    TNInstalledDeviceObservers forgotten = std::exchange(registry(), {});
    for (auto& [device, subscriptions] : forgotten) {
        for (AnyCancellable& subscription : subscriptions)
            subscription.cancel();
    }
}

void observe(const DevicePtr& device, const std::string& keyPath, Announcement announce, TNDeviceChangeReaction onChange)
{
    subscribe(device, keyPath, announce, nullptr, std::move(onChange));
}

void observe(const DevicePtr& device, const std::string& keyPath, const std::string& alsoNotifying, Announcement announce)
{
    subscribe(device, keyPath, announce, &alsoNotifying, nullptr);
}

void announceChange(const DevicePtr& device, Announcement announce)
{
    announceChange(device, announce == Announcement::afterMouseRelease);
}

void invalidateDisplayNameCache(const DevicePtr& device)
{
    dropDisplayNameCaches(*device);
}

void deviceIconDidChange(const DevicePtr& device)
{
    asyncImmed(Queue::main(), [weak = std::weak_ptr<HDXDevice>(device)] {
        if (DevicePtr still = weak.lock()) {
            // The template icons are reset before the notification goes out, so a listener that
            // asks for them in response does not get the old ones.
            resetTemplateIcons(*still);
            platform::observation::NotificationCenter::defaultCenter().post(TNDeviceIconDidChangeNotification, still);
        }
    });
}

void postReachabilityChange(const DevicePtr& device)
{
    platform::observation::NotificationCenter::defaultCenter().post(TNDeviceReachabilityDidChangeNotification, device);
}

// Takes effect for devices installed from now on; those already installed are not visited again.
// An empty step switches the preparation off.
void setActionPhrasePreparer(TNDeviceInstallationStep step)
{
    actionPhrasePreparer() = std::move(step);
}

// A null device or one already in the registry is left alone, so repeated calls do not double the
// subscriptions. The plain observations come first, then the watchers that also enforce their rule
// at once, then the locks and the optional preparation.
void installObservers(const DevicePtr& device)
{
    if (!device || observersInstalled(device))
        return;
    // Creates the entry before the first subscription, so a call that comes back for the same
    // device while this one is still at work stops at the guard above.
    registry()[device];
    watchMaximumVolume(device);

    // A value that is not a double gives a null pointer here and therefore no notice.
    const auto sampleRate = onMainQueue([](const DevicePtr& device, const AnyValue& value) {
        if (const double* rate = value.get<double>())
            postSampleRateNotice(device, *rate);
    });
    // A value of another type is passed on as no process, which postExclusiveUseNotice() ignores
    // just like a process that let go.
    const auto hogging = onMainQueue([](const DevicePtr& device, const AnyValue& value) {
        const auto* process = value.get<std::shared_ptr<HDXProcess>>();
        postExclusiveUseNotice(device, process ? *process : nullptr);
    });
    // The cached display names are dropped for each of the four name keys, since the library's
    // names are what the caches were computed from.
    observe(device, "displayName", Announcement::immediate, dropNameCache);
    observe(device, "displayNameWithSource", Announcement::immediate, dropNameCache);
    observe(device, "balance", Announcement::afterMouseRelease);
    observe(device, "volume", Announcement::afterMouseRelease);
    observe(device, "sampleRate", Announcement::immediate, sampleRate);
    observe(device, "isMuted", Announcement::afterMouseRelease);
    observe(device, "isConnected", Announcement::immediate);
    observe(device, "name", Announcement::immediate, dropNameCache);
    observe(device, "nameWithSource", Announcement::immediate, dropNameCache);
    observe(device, "activeSubdevices", Announcement::immediate);
    observe(device, "subdevices", Announcement::immediate);
    observe(device, "hiddenFromUI", Announcement::immediate);
    observe(device, "isIgnored", Announcement::immediate);
    observe(device, "preferredStereoChannels", Announcement::immediate);
    observe(device, "deviceIcon", Announcement::immediate, [](const DevicePtr& device, const AnyValue&) { deviceIconDidChange(device); });
    observe(device, "hoggingProcess", Announcement::immediate, hogging);
    observe(device, "isReachable", Announcement::immediate, [](const DevicePtr& device, const AnyValue&) { postReachabilityChange(device); });
    observe(device, "connectionState", Announcement::immediate);
    // A further subscription to the same key as above, this time so that observers of isReachable
    // are notified whenever hiddenFromUI changes.
    observe(device, "hiddenFromUI", "isReachable", Announcement::immediate);
    observe(device, "isHidden", Announcement::immediate);
    observe(device, "preferredSubdevice", Announcement::immediate);
    // Decided once, at installation: the listening mode is not observed later if this answer
    // changes.
    if (device->isAirPods())
        observe(device, "listeningMode", Announcement::immediate);

    // isReachable derives from these three; its observers hear each of them, on the main queue.
    for (const char* keyPath : {"isConnected", "connecting", "activating"})
        store(device, installObserver(device, keyPath, "isReachable", [] { }));

    // The two watchers run their rules immediately as well as subscribing, so a device that
    // already breaks one is corrected during installation.
    watchBluetoothInputRole(device);
    watchHiddenDeviceRoles(device);
    installSettingLocks(device);
    if (actionPhrasePreparer())
        actionPhrasePreparer()(device);
    logDebugDescription(*device);
}

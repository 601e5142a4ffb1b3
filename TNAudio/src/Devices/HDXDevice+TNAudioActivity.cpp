// HDXDevice+TNAudioActivity: activity without exempt processes, the default test, the daemon's players, the playback test and the activity observers.
#include "HDXDevice+TNAudioActivity.h"

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"

#include <atomic>
#include <chrono>

using platform::combine::AnyCancellable;
using platform::combine::Publisher;
using platform::combine::Void;
using platform::dispatch::Queue;
using platform::observation::Observable;

namespace {

// Unlike notifyWillChange, this stays on the calling thread. Both calls come after the change, so
// an observer reading the key during will-change already gets the new answer.
void announce(HDXDevice& device, const std::string& key)
{
    device.willChangeValueForKey(key);
    device.didChangeValueForKey(key);
}

// Announces "isActive" and "isActiveNonExempt" when a report of the device's active processes flips them.
AnyCancellable observeActivity(const std::shared_ptr<HDXDevice>& device)
{
    struct Boxes {
        std::atomic<bool> active;
        std::atomic<bool> activeNonExempt;
    };
    // Shared between the closure and this function, and filled before observing starts: the
    // Initial report then announces nothing unless a flip fell between these reads and the
    // observation.
    auto boxes = std::make_shared<Boxes>();
    boxes->active = isActive(device);
    boxes->activeNonExempt = isActiveNonExempt(*device);
    // The observation belongs to the device, so a strong capture in its closure could keep the
    // device alive through itself.
    std::weak_ptr<HDXDevice> weak = device;
    auto observation = device->observe("activeProcesses", Observable::Initial | Observable::New, [weak, boxes](const Observable::Change&) {
        auto device = weak.lock();
        if (!device)
            return;
        // Only the empty or non-empty answer counts: when the non-exempt set goes from {A} to {A,
        // B} nothing is announced, when it then goes to {} "isActiveNonExempt" is.
        const bool activeNonExempt = isActiveNonExempt(*device);
        const bool active = isActive(device);
        if (active != boxes->active)
            announce(*device, "isActive");
        if (activeNonExempt != boxes->activeNonExempt)
            announce(*device, "isActiveNonExempt");
        boxes->active = active;
        boxes->activeNonExempt = activeNonExempt;
    });
    // The cancellable's closure is what keeps the observation alive; cancelling drops it.
    return AnyCancellable([observation]() mutable { observation.reset(); });
}

} // namespace

HDXProcessSet activeProcessesWithoutExempt(const HDXDevice& device)
{
    // A copy, so erasing the exempt processes leaves the device's own set as it was.
    HDXProcessSet active = device.activeProcesses();
    std::erase_if(active, [](const std::shared_ptr<HDXProcess>& process) { return process->isExempt(); });
    return active;
}

bool isActiveNonExempt(const HDXDevice& device)
{
    return !activeProcessesWithoutExempt(device).empty();
}

bool isDefaultTN(const std::shared_ptr<HDXDevice>& device)
{
    auto manager = HDXDeviceManager::sharedDeviceManager();
    // Inputs are compared by identity alone; only outputs go through resolved().
    if (device->isInput())
        return device == currentSystemInput(*manager);
    auto current = currentSystemOutput(*manager);
    if (device == current)
        return true;
    auto resolvedCurrent = current ? resolved(current) : nullptr;
    // If the current output P resolves to D, D itself passes the first test and another device
    // that also resolves to D passes the second.
    return device == resolvedCurrent || resolved(device) == resolvedCurrent;
}

std::vector<HDXPlayer> players(const HDXDevice& device)
{
    auto config = KSAudiodClient::sharedClient()->virtualDeviceForUID(device.deviceUID().value_or(""));
    return config ? config->players() : std::vector<HDXPlayer>();
}

bool changeAffectsPlayback(const HDXDevice& device)
{
    if (device.isAggregate())
        return false;
    const std::string uid = device.deviceUID().value_or("");
    if (uid.starts_with(HDXDeviceWirefoldUIDPrefix) || uid.starts_with(TNOutputGroupUIDPrefix) || uid.starts_with(TNNetworkRouteUIDPrefix))
        return false;
    // The loop never looks at `device`: a process playing through some other device makes the
    // answer true as well.
    for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
        if (process->isActive() && !process->isExempt())
            return true;
    }
    return false;
}

void updateActivityObservers(const HDXDeviceSet& devices, TNAudioActivityObservers& observers)
{
    // Worked out before `previous` is overwritten. With previous {A, B} and devices {B, C}, A
    // loses its bag, B keeps its own and C gets a new one.
    HDXDeviceSet departed;
    for (const auto& device : observers.previous) {
        if (!devices.contains(device))
            departed.insert(device);
    }
    observers.previous = devices;
    for (const auto& device : departed) {
        if (auto found = observers.bags.find(device); found != observers.bags.end()) {
            // Bags are shared pointers, so erasing the entry alone would leave the observers
            // running if anyone else held the bag.
            found->second->cancelAll();
            observers.bags.erase(found);
        }
    }
    for (const auto& device : devices) {
        // The test reads the bags, not `previous`, so no device ever gets two sets of observers.
        // The map's keys hold their devices strongly until an update arrives without them.
        if (observers.bags.contains(device))
            continue;
        auto bag = TNAudioCancellableBag::init();
        observers.bags.emplace(device, bag);
        bag->cancellable.insert(observeActivity(device));
        bag->cancellable.insert(observePreferredSourceChanges(device));
    }
}

AnyCancellable observePreferredSourceChanges(const std::shared_ptr<HDXDevice>& device)
{
    if (!device->isAggregate())
        return AnyCancellable();
    // The last source announced, seeded now so that later signals are measured against the state
    // at installation.
    auto box = std::make_shared<std::shared_ptr<HDXDevice>>(preferredSourceDevice(device));   // Main thread only.
    // Reduces each key's values to Void so that the three publishers share a type and can be
    // merged.
    auto signal = [&](const char* key) { return platform::combine::keyValuePublisher(device, key).map([](const auto&) { return Void {}; }); };
    Publisher<Void> changes = platform::combine::merge(std::vector<Publisher<Void>> {
        signal("preferredStereoChannels"), signal("aggregateComposition"), signal("preferredSubdevice")});
    std::weak_ptr<HDXDevice> weak = device;
    // Each key path delivers a first value without any change. dropFirst() removes one of them;
    // the others pass the debounce and end at the comparison with the box. Changes at 0, 60 and
    // 120 ms give one run, at about 220 ms.
    return changes.dropFirst()
        .debounce(std::chrono::milliseconds(100), Queue::main())
        .receiveOn(Queue::main())
        .sink([weak, box](const Void&) {
            auto device = weak.lock();
            if (!device)
                return;
            auto now = preferredSourceDevice(device);
            // A burst that ends where it began, X to Y and back to X, is not announced.
            if (now == *box)
                return;
            *box = now;
            announce(*device, "preferredSourceDevice");
        });
}

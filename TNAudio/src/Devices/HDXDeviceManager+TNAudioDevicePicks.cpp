// HDXDeviceManager+TNAudioDevicePicks: pending picks under one lock, repeat timers on the main queue, and the received picks' device look-up.
#include "HDXDeviceManager+TNAudioDevicePicks.h"

#include <cctype>
#include <map>
#include <mutex>
#include <optional>

#include "HDXDevice+TNAudioClassification.h"
#include "TNAudioDebugLog.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::notify::DistributedNotification;
using platform::notify::DistributedNotificationCenter;

namespace {

// The limit is exclusive: for a pick announced at 0 s, a write that finishes at 29 s still posts
// it, while one that finishes at exactly 30 s finds it expired.
constexpr auto kPickLifetime = 30s;
constexpr auto kRepeatInterval = 420s;
constexpr auto kRepeatLeeway = 5s;

struct PendingPick {
    // The device after the USB-side substitution, so it can be another object than the one given
    // to announceSystemDevicePick.
    std::shared_ptr<HDXDevice> device;
    platform::dispatch::TimePoint expiry;
    // Empty when the pick is to be posted once, without repeats.
    std::function<bool()> condition;
};

struct PendingPicks {
    std::mutex lock;
    std::map<bool, PendingPick> byDirection; // Guarded by lock; keyed by isInput.
};

PendingPicks& pendingPicks()
{
    static auto* picks = new PendingPicks; // never destroyed: writers may consume at exit
    return *picks;
}

// Main queue only.
std::map<bool, std::shared_ptr<platform::dispatch::Timer>>& repeatTimers()
{
    // The map has no lock. It stays consistent because the timer handlers and the block queued by
    // consumeSystemDevicePick both run on the main queue.
    static auto* timers = new std::map<bool, std::shared_ptr<platform::dispatch::Timer>>;
    return *timers;
}

std::string_view directionWord(bool isInput)
{
    return isInput ? TNAudioDevicePickInput : TNAudioDevicePickOutput;
}

// Also called from the handler of the very timer it erases. The direction comes by value, so the
// look-up and the erase don't depend on that handler's captures.
void cancelRepeats(bool isInput)
{
    auto& timers = repeatTimers();
    if (auto timer = timers.find(isInput); timer != timers.end()) {
        timer->second->cancel();
        timers.erase(timer);
    }
}

void restartRepeats(const std::shared_ptr<HDXDevice>& device, bool isInput, std::function<bool()> condition)
{
    // Comes before the early return, so a pick that gets no repeats of its own still ends those of
    // the previous pick in this direction. Otherwise the old timer would live on beside the new
    // choice.
    cancelRepeats(isInput);
    if (!condition || device->isBluetooth() || device->isAirPods())
        return;
    auto timer = platform::dispatch::Timer::create(Queue::main());
    // The captured pointer keeps the device alive for as long as the timer holds this handler.
    timer->setHandler([device, isInput, condition] {
        auto manager = HDXDeviceManager::sharedDeviceManager();
        auto current = isInput ? manager->defaultInputDevice() : manager->defaultOutputDevice();
        // The condition is asked only while the device is still the default. One failed check ends
        // the repeats for good; if the device becomes the default again, only a newly consumed
        // pick restarts them.
        if (current == device && condition())
            postSystemDevicePick(*device, isInput);
        else
            cancelRepeats(isInput);
    });
    repeatTimers()[isInput] = timer;
    // The first firing is a full interval away because consumeSystemDevicePick has already posted
    // once: posts fall at about 0, 420 and 840 s.
    timer->schedule(MonotonicClock::now() + kRepeatInterval, kRepeatInterval, kRepeatLeeway);
}

const std::string* stringEntry(const Dictionary& userInfo, std::string_view key)
{
    const Value* entry = userInfo.find(key);
    return entry ? entry->string() : nullptr;
}

// True for empty text as well, so a UID that ends in "-" also passes.
bool allDigits(std::string_view text)
{
    for (char c : text) {
        // The cast is needed because isdigit is undefined for negative values, which bytes of
        // non-ASCII text can be where char is signed.
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The device of a received UID: itself, else the UID before a last "-" and digits
// (another program may name a device with an instance number appended).
std::shared_ptr<HDXDevice> deviceForReceivedUID(HDXDeviceManager& manager, const std::string& uid, bool isInput)
{
    // The full UID goes first, so a device whose own UID ends in "-" and digits is found as itself
    // and not cut short.
    if (auto device = manager.deviceWithDeviceUID(&uid, isInput))
        return device;
    size_t dash = uid.rfind('-');
    if (dash == std::string::npos || !allDigits(std::string_view(uid).substr(dash + 1)))
        return nullptr;
    // Only the last group is removed: "USB-Audio-3" is looked up as "USB-Audio", never as "USB".
    std::string stem = uid.substr(0, dash);
    return manager.deviceWithDeviceUID(&stem, isInput);
}

void receivePick(const Dictionary& userInfo, const std::function<void(const std::shared_ptr<HDXDevice>&)>& handler)
{
    const std::string* picker = stringEntry(userInfo, TNAudioDevicePickPickerKey);
    // This program's own posts arrive here too. Without the check each post, repeats included,
    // would reach the handler as somebody else's pick. A pick that names no picker is let through.
    if (picker && (*picker == TNAudioDevicePickPicker || *picker == "orbaudiod"))
        return;
    const std::string* uid = stringEntry(userInfo, TNAudioDevicePickUIDKey);
    if (!uid)
        return;
    const std::string* direction = stringEntry(userInfo, TNAudioDevicePickDirectionKey);
    // A missing or unknown direction counts as output.
    bool isInput = direction && *direction == TNAudioDevicePickInput;
    auto device = deviceForReceivedUID(*HDXDeviceManager::sharedDeviceManager(), *uid, isInput);
    if (!device)
        return;
    TNAudioDebugLog([&] {
        return (picker ? *picker : std::string("Control Center")) + " picked system " + std::string(directionWord(isInput))
            + " device " + device->description();
    });
    handler(device);
}

} // namespace

void announceSystemDevicePick(const std::shared_ptr<HDXDevice>& device, std::function<bool()> repeatingWhile)
{
    std::shared_ptr<HDXDevice> picked = airpodsMaxUSBIfVisible(device);
    if (!picked)
        picked = device;
    PendingPicks& picks = pendingPicks();
    std::lock_guard lock(picks.lock);
    // There is one slot per direction, taken from the substituted device. A newer pick replaces
    // device, expiry and condition together, and an input pick leaves a pending output pick alone.
    picks.byDirection.insert_or_assign(picked->isInput(),
        PendingPick {picked, MonotonicClock::now() + kPickLifetime, std::move(repeatingWhile)});
}

void consumeSystemDevicePick(const std::shared_ptr<HDXDevice>& device, bool isInput)
{
    std::optional<PendingPick> pick;
    {
        PendingPicks& picks = pendingPicks();
        std::lock_guard lock(picks.lock);
        auto pending = picks.byDirection.find(isInput);
        // Devices are compared by identity, so the writer must pass the recorded object. A write
        // of some other device leaves the pick pending until it is matched or replaced.
        if (pending == picks.byDirection.end() || pending->second.device != device)
            return;
        // Taking the pick out and erasing it under one lock lets only one of two concurrent
        // writers post it. The posting itself happens after the lock is released.
        pick = std::move(pending->second);
        picks.byDirection.erase(pending);
    }
    // An expired pick is already erased by now. Returning here also leaves repeats that are
    // running from an earlier pick untouched.
    if (pick->expiry <= MonotonicClock::now())
        return;
    postSystemDevicePick(*device, isInput);
    // This function may run on any thread, but the repeat timers belong to the main queue, hence
    // the hop.
    Queue::main()->async([device, isInput, condition = std::move(pick->condition)] { restartRepeats(device, isInput, condition); });
}

void postSystemDevicePick(const HDXDevice& device, bool isInput)
{
    TNAudioDebugLog([&] { return "posting system " + std::string(directionWord(isInput)) + " device pick " + device.description(); });
    Dictionary userInfo;
    userInfo.set(Value(TNAudioDevicePickUIDKey), Value(device.deviceUID().value_or("")));
    userInfo.set(Value(TNAudioDevicePickNameKey), Value(device.name()));
    userInfo.set(Value(TNAudioDevicePickDirectionKey), Value(directionWord(isInput)));
    userInfo.set(Value(TNAudioDevicePickPickerKey), Value(TNAudioDevicePickPicker));
    (void)DistributedNotificationCenter::defaultCenter().post(TNAudioDevicePickNotification, std::nullopt, userInfo);
}

void observeSystemDevicePicks(std::function<void(const std::shared_ptr<HDXDevice>&)> handler)
{
    static std::mutex lock;
    static auto* current = new std::shared_ptr<void>; // never destroyed: picks may arrive at exit
    std::lock_guard guard(lock);
    // The old observation goes before the new one is added, so no pick is delivered to both
    // handlers. The lock spans both steps, so concurrent callers leave a single observation.
    current->reset();
    *current = DistributedNotificationCenter::defaultCenter().addObserver(std::string(TNAudioDevicePickNotification),
        std::nullopt, Queue::main(), [handler = std::move(handler)](const DistributedNotification& notification) {
            // A notification without user info becomes an empty dictionary, which receivePick
            // drops for lack of a UID.
            receivePick(notification.userInfo.value_or(Dictionary()), handler);
        });
}

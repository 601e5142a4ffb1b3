// PriorityEnforcement: the start routines, the triggers of the pass and the pass itself.
#include "PriorityEnforcement.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioPreferredDevices.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "PriorityDeviceRequests.h"
#include "RLYDeviceList.h"
#include "RLYNetworkDevice.h"
#include "SystemDefaultChanges.h"
#include "TNBluetooth.h"
#include "TNFailureReporting.h"
#include "TNPreferences.h"
#include "TNPreferredOrderAnswers.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Observation/NotificationCenter.h"

using platform::combine::AnyCancellable;
using platform::combine::Publisher;
using platform::combine::Void;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using Role = PriorityDeviceKey::Role;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// Counted from the making of the context. Until then an output or sound-effects request may be
// held back for a receiver or group that ranks better.
constexpr auto kLaunchWait = std::chrono::seconds(5);
// The launch pass comes just after the wait, so that the wait no longer holds it.
constexpr auto kLaunchPassDelay = std::chrono::milliseconds(50);
// A pass runs once the events have been quiet for this long: events at 0, 60 and 120 ms lead to
// one pass at about 220 ms.
constexpr auto kDeviceEventDebounce = std::chrono::milliseconds(100);
constexpr const char* kReachabilityDidChange = "TNDeviceReachabilityDidChange";

// Every token of both starts, kept for the run; the flag silences the launch pass once they end.
struct Enforcement {
    // Both start routines add here, so one stop ends both; starting twice without a stop doubles
    // the subscriptions.
    std::vector<AnyCancellable> cancellables;
    std::shared_ptr<std::function<void()>> rerun;  // The started context's.
    // Its lifetime is the signal, not its value: the launch pass holds it weakly, and a stop
    // replaces it, which leaves the old weak reference empty.
    std::shared_ptr<bool> running = std::make_shared<bool>(true);
};

// The input target of the latest pass, for the device notices' fallback of an output-only input.
std::weak_ptr<HDXDevice>& latestInputTarget()
{
    // Held weakly, so a device that goes away is not kept alive for the fallback; the reader then
    // gets null.
    static auto* const target = new std::weak_ptr<HDXDevice>();
    return *target;
}

Enforcement& enforcement()
{
    static auto* const made = new Enforcement();
    return *made;
}

void keep(AnyCancellable token)
{
    enforcement().cancellables.push_back(std::move(token));
}

// Inline on the main thread, queued from any other.
void onMain(std::function<void()> work)
{
    if (platform::dispatch::isMainThread())
        work();
    else
        Queue::main()->async(std::move(work));
}

// The network receivers published: the current set first, then each new one. Deliveries run on the main thread,
// where the list publishes.
Publisher<RLYDeviceSet> availableReceivers()
{
    return Publisher<RLYDeviceSet>([](platform::combine::Subscriber<RLYDeviceSet> downstream) {
        std::shared_ptr<RLYDeviceList> list = RLYDeviceList::shared();
        if (!list)
            return AnyCancellable();
        auto receive = std::make_shared<std::function<void(const RLYDeviceSet&)>>(downstream.receive);
        // Observing starts before the current set is read, so a change in between is not lost. At
        // worst a set arrives twice, which the pass's subscription filters with removeDuplicates.
        std::shared_ptr<RLYDeviceList::Observer> observer =
            list->observeAvailableDevices(nullptr, [receive](const RLYDeviceSet& devices) { (*receive)(devices); });
        (*receive)(list->availableDevices());
        return AnyCancellable([observer]() mutable { observer.reset(); });
    });
}

Publisher<HDXDeviceSet> connectedDevices(HDXDeviceManager& manager)
{
    return platform::combine::keyValuePublisher<HDXDeviceSet>(manager.shared_from_this(), "connectedDevices");
}

// A system device's new values, without the one it has at the start.
Publisher<DevicePtr> systemDeviceChanges(HDXDeviceManager& manager, const char* key)
{
    return platform::combine::keyValuePublisher<DevicePtr>(manager.shared_from_this(), key, platform::observation::Observable::New);
}

AnyCancellable notificationToken(platform::observation::NotificationCenter& center, std::string name, const void* object,
    std::shared_ptr<Queue> queue, platform::observation::NotificationCenter::Callback callback)
{
    std::shared_ptr<platform::observation::NotificationCenter::Observer> observer =
        center.addObserver(std::move(name), object, std::move(queue), std::move(callback));
    return AnyCancellable([&center, observer] { center.removeObserver(observer); });
}

// The devices of `before` that `now` lacks.
PriorityDeviceSet difference(const PriorityDeviceSet& before, const PriorityDeviceSet& now)
{
    PriorityDeviceSet gone;
    // Both sets have to be sorted by the same order for this: {A, B, C} against {B, D} gives {A,
    // C}. With the arguments the other way round it gives the newcomers, {D}, which is how
    // dropOutrankedPicks uses it.
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::inserter(gone, gone.end()));
    return gone;
}

DevicePtr pickOf(const SystemDevicePicks& picks, const PriorityDeviceKey& key)
{
    auto found = picks.find(key);
    return found == picks.end() ? nullptr : found->second;
}

DevicePtr firstOf(const std::vector<DevicePtr>& devices)
{
    return devices.empty() ? nullptr : devices.front();
}

// A member is null when its role has neither a pick nor a ranked device.
struct Targets {
    DevicePtr input;
    DevicePtr output;
    DevicePtr soundEffects;
};

// A role's pick, else its best ranked device.
Targets targetsOf(HDXDeviceManager& manager, const SystemDevicePicks& picks)
{
    Targets targets;
    // A pick is taken as it stands, without a test that it is reachable; the pass clears
    // unreachable picks beforehand.
    targets.input = pickOf(picks, PriorityDeviceKey::input());
    if (!targets.input)
        targets.input = firstOf(rankedInputDevices(manager));
    targets.output = pickOf(picks, PriorityDeviceKey::output());
    if (!targets.output)
        targets.output = firstOf(rankedOutputDevices(manager));
    targets.soundEffects = pickOf(picks, PriorityDeviceKey::soundEffects());
    if (!targets.soundEffects)
        targets.soundEffects = firstOf(rankedSoundEffectsDevices(manager));
    return targets;
}

// Whether one of `devices` ranks above `target` for the role (above no rank at all without a target).
bool outranks(const std::vector<DevicePtr>& devices, Role role, const DevicePtr& target)
{
    // A higher number is the better rank and a tie does not count: with a target at 3, a device at
    // 3 leaves the pick alone and one at 4 ends it. Without a target the bar of -1 lets a device
    // at 0 through.
    const double bar = target ? sortPriority(*target, role) : -1;
    return std::any_of(devices.begin(), devices.end(), [&](const DevicePtr& device) { return sortPriority(*device, role) > bar; });
}

// A device that appeared since the previous pass and ranks above a role's target ends the user's pick of the role.
void dropOutrankedPicks(const PriorityEnforcementContext& context, const Targets& targets, SystemDevicePicks& picks)
{
    std::vector<DevicePtr> inputs;
    std::vector<DevicePtr> outputs;
    // Newcomers are measured from the end of the previous pass, so a device that was already a
    // candidate then does not end a pick, however well it ranks.
    for (const DevicePtr& device : difference(context.candidates(), *context.knownCandidates)) {
        // Two tests, not an either-or, so a device that is both counts for both directions.
        if (device->isInput())
            inputs.push_back(device);
        if (isOutput(*device))
            outputs.push_back(device);
    }
    if (outranks(inputs, Role::input, targets.input))
        picks.erase(PriorityDeviceKey::input());
    if (outranks(outputs, Role::output, targets.output))
        picks.erase(PriorityDeviceKey::output());
    if (outranks(outputs, Role::soundEffects, targets.soundEffects))
        picks.erase(PriorityDeviceKey::soundEffects());
}

} // namespace

PriorityDeviceSet priorityCandidateDevices(HDXDeviceManager& manager)
{
    PriorityDeviceSet candidates = reachablePriorityPool(manager);
    // A hidden device leaves the candidates, so showing it again after a pass makes it a newcomer
    // that can end a pick.
    std::erase_if(candidates, [](const DevicePtr& device) { return device->isHidden(); });
    return candidates;
}

bool systemChangeIsRecent(const PriorityEnforcementContext& context, bool input)
{
    // Keyed by direction: true for input, false for output. With a settle window of 2 s a change
    // 1.5 s ago is recent, one exactly 2 s ago is not, and a direction without a date never is.
    auto found = context.lastSystemChangeDates->find(input);
    if (found == context.lastSystemChangeDates->end())
        return false;
    return MonotonicClock::now() - found->second < context.settleWindow;
}

bool shouldWaitForBetterDeviceAtLaunch(const DevicePtr& target, bool soundEffects, platform::dispatch::TimePoint launchDeadline,
    HDXDeviceManager& manager, const TNPreferences& preferences)
{
    if (launchDeadline <= MonotonicClock::now())
        return false;
    const Role role = soundEffects ? Role::soundEffects : Role::output;
    const std::vector<DevicePtr> ranked = rankedDevices(manager, role);
    const PriorityDeviceSet present(ranked.begin(), ranked.end());
    // The ranked list holds what is there now, so the devices still to come are taken from the
    // user's order in the preferences and from the groups.
    std::vector<DevicePtr> expected = soundEffects ? preferences.prioritySFX() : preferences.priorityOutputs();
    for (const TNPriorityOutputGroups::Group& group : priorityOutputGroups()) {
        if (group.device)
            expected.push_back(group.device);
    }
    // With a target at 3, a missing receiver at 5 holds the request back and one at 3 or 2 does
    // not.
    const double bar = target ? sortPriority(*target, role) : -1;
    for (const DevicePtr& device : expected) {
        // Only receivers and groups are slow to come up; anything else missing now is simply not there.
        if (!device || !(isRLYDevice(*device) || isDeviceGroup(*device)))
            continue;
        if (hiddenFromUI(*device) || present.contains(device))
            continue;
        if (sortPriority(*device, role) > bar) {
            debugLine("Waiting for a device better than " + (target ? target->description() : std::string()) + " to appear at launch");
            // Nothing is scheduled here: the launch pass just after the deadline asks again,
            // unless an event brings a pass sooner.
            return true;
        }
    }
    return false;
}

PriorityEnforcementContext makePriorityEnforcementContext(HDXDeviceManager& manager)
{
    // The context comes with its cells made, and they are filled through their pointers. Copies of
    // the context share them, so what one pass writes is seen by the next, whichever subscription
    // starts it.
    PriorityEnforcementContext context;
    *context.lastSeenInput = currentSystemInput(manager);
    *context.lastSeenOutput = currentSystemOutput(manager);
    *context.lastSeenEffects = currentSystemEffects(manager);
    // The known candidates are seeded below with what is there now, so that devices present at the
    // start do not count as newcomers in the first pass.
    context.deviceManager = manager.shared_from_this();
    *context.knownCandidates = priorityCandidateDevices(manager);
    context.candidates = [weak = std::weak_ptr<HDXDeviceManager>(context.deviceManager)] {
        std::shared_ptr<HDXDeviceManager> manager = weak.lock();
        return manager ? priorityCandidateDevices(*manager) : PriorityDeviceSet();
    };
    context.preferences = TNPreferences::shared();
    context.launchDeadline = MonotonicClock::now() + kLaunchWait;
    // The pass switches devices through this member, so another function put here receives the
    // requests instead.
    context.request = requestPriorityDevice;
    return context;
}

// Needs a context with a manager, preferences and a request function, since none is tested here.
// The order matters: stale rows and picks go first, then newcomers end picks, then each role is
// compared and requested. The last-seen devices and known candidates are renewed at the very end,
// because a request reads the former as the previous device and dropOutrankedPicks compares with
// the latter.
void enforceDevicePriority(const PriorityEnforcementContext& context)
{
    HDXDeviceManager& manager = *context.deviceManager;
    // The engine's cached lists of the system's preferred devices must be current for the requests.
    resetSystemsPreferredDevicesCaches(manager);
    // The pool before the hidden devices are filtered out, so hiding a device does not reset its
    // back-off.
    forgetDepartedPriorityRequests(reachablePriorityPool(manager));

    SystemDevicePicks& picks = systemDevicePicks();
    // A pick of an unreachable device would otherwise be taken as the target and shut out the
    // ranked devices.
    std::erase_if(picks, [](const auto& entry) { return !entry.second || !tnIsReachable(*entry.second); });
    dropOutrankedPicks(context, targetsOf(manager, picks), picks);
    // Worked out again because a pick may just have gone: with picked headphones at 2 and new
    // speakers at 5, the first targets name the headphones and these name the best ranked output.
    const Targets targets = targetsOf(manager, picks);
    // Set before the preference is read, so it is kept up to date even with the input ordering
    // off.
    latestInputTarget() = targets.input;
    const TNPreferences& preferences = *context.preferences;

    if (preferences.preferredInputDeviceSorting.get() && targets.input) {
        // The manager's system input and the device's own state have to agree; if either differs,
        // the target counts as not yet switched to.
        const bool isDefault = currentSystemInput(manager) == targets.input && targets.input->isDefault();
        if (!isDefault && !systemChangeIsRecent(context, true))
            context.request(targets.input, Role::input, context);
    }
    if (preferences.preferredOutputDeviceSorting.get() && targets.output) {
        const bool isDefault = currentSystemOutput(manager) == targets.output
            && (targets.output->isDefault() || isDefaultThroughSystemAirPlayDevice(*targets.output));
        // The user's own pick does not wait for slower devices at launch; only a ranked target
        // does. The cheap lookup comes first, so the ranked list is not built for a pick.
        if (!isDefault && !systemChangeIsRecent(context, false)
            && (picks.contains(PriorityDeviceKey::output())
                || !shouldWaitForBetterDeviceAtLaunch(targets.output, false, context.launchDeadline, manager, preferences)))
            context.request(targets.output, Role::output, context);
    }
    // The sound-effects device is not switched by the system on its own, so it has no settle window.
    if (preferences.preferredSFXDeviceSorting.get() && targets.soundEffects && currentSystemEffects(manager) != targets.soundEffects
        && (picks.contains(PriorityDeviceKey::soundEffects())
            || !shouldWaitForBetterDeviceAtLaunch(targets.soundEffects, true, context.launchDeadline, manager, preferences)))
        context.request(targets.soundEffects, Role::soundEffects, context);

    *context.lastSeenInput = currentSystemInput(manager);
    *context.lastSeenOutput = currentSystemOutput(manager);
    *context.lastSeenEffects = currentSystemEffects(manager);
    *context.knownCandidates = context.candidates();
}

void startDevicePriorityEnforcement(HDXDeviceManager& manager)
{
    // The groups' virtual devices are asked for again before the first pass reads them.
    refreshPriorityOutputGroupDevices();
    TNPreferredOrderAnswers answers;
    answers.wantedPriorityInput = [] { return latestInputTarget().lock(); };
    // Worked out when asked, not now. The shared manager is fetched then too and used untested, so
    // it has to exist by that time.
    answers.priorityOrderedInputCandidates = [] { return rankedInputDevices(*HDXDeviceManager::sharedDeviceManager()); };
    answers.lastSystemInput = [] { return trackedLastSystemInput(); };
    answers.replacementDevice = [](const DevicePtr& device, bool forSoundEffects) {
        return preferredDevice(*HDXDeviceManager::sharedDeviceManager(), device, forSoundEffects);
    };
    // In place before the start, so that whatever the subscriptions deliver at once already finds
    // the answers.
    setPreferredOrderAnswers(std::move(answers));
    startDevicePriorityEnforcement(makePriorityEnforcementContext(manager));
}

void startDevicePriorityEnforcement(PriorityEnforcementContext context)
{
    HDXDeviceManager& manager = *context.deviceManager;
    // The closure holds its own cell weakly (the subscriptions hold it): a context that held itself would never go.
    PriorityEnforcementContext held = context;
    // Only this copy lets go of the cell; `context`, which the subscriptions copy, keeps it. The
    // other cells remain shared, so a rerun works on the same last-seen devices as an ordinary
    // pass.
    held.rerun = nullptr;
    *context.rerun = [held, cell = std::weak_ptr<std::function<void()>>(context.rerun)] {
        // A fresh copy for each run, because the captured one is constant. The cell goes back in
        // so that the requests of this pass can rerun it in turn.
        PriorityEnforcementContext pass = held;
        pass.rerun = cell.lock();
        if (pass.rerun)
            enforceDevicePriority(pass);
    };
    // Taken at the start, so a launch pass queued before a stop finds its flag gone even when a
    // new start has followed.
    std::weak_ptr<bool> running = enforcement().running;
    enforcement().rerun = context.rerun;

    Queue::main()->after(context.launchDeadline + kLaunchPassDelay, [context, running] {
        if (running.lock())
            enforceDevicePriority(context);
    });

    // The connected devices come with their current set, so a pass also runs shortly after the start.
    Publisher<Void> deviceEvents = connectedDevices(manager).map([](const HDXDeviceSet&) { return Void(); });
    // removeDuplicates has to come before dropFirst: {A}, {A}, {A, B} becomes {A}, {A, B} and then
    // one event for {A, B}, whereas the other order would let the repeated {A} through as an
    // event.
    Publisher<Void> receiverEvents = availableReceivers().removeDuplicates().dropFirst().map([](const RLYDeviceSet&) { return Void(); });
    Publisher<Void> reachabilityEvents =
        platform::combine::notificationPublisher(platform::observation::NotificationCenter::defaultCenter(), kReachabilityDidChange)
            .map([](const platform::observation::Notification&) { return Void(); });
    // The events carry no devices, as the pass reads the current state anew; that is what lets
    // three sources share one debounce.
    keep(platform::combine::merge<Void>({deviceEvents, receiverEvents, reachabilityEvents})
            .debounce(kDeviceEventDebounce, Queue::main())
            .sink([context](const Void&) { enforceDevicePriority(context); }));

    observeSystemDevicePicks([](const DevicePtr& device) { recordSystemDevicePick(device); });
    // A pick never outlives a sleep.
    keep(platform::combine::notificationPublisher(platform::appkit::Workspace::shared().notificationCenter(),
        platform::appkit::WorkspaceWillSleepNotification)
            .sink([](const platform::observation::Notification&) { onMain([] { systemDevicePicks().clear(); }); }));

    keep(systemDeviceChanges(manager, "currentSystemOutput").sink([context](const DevicePtr& device) {
        scheduleSystemOutputChange(device, context);
    }));
    keep(systemDeviceChanges(manager, "currentSystemInput").sink([context](const DevicePtr& device) {
        scheduleSystemInputChange(device, context);
    }));
    // Unlike the subscription above, this one also gets the value at the start, so the input is
    // noted before its first change.
    keep(platform::combine::keyValuePublisher<DevicePtr>(manager.shared_from_this(), "currentSystemInput")
            .sink([](const DevicePtr& device) { onMain([device] { noteSystemInput(device); }); }));
    keep(systemDeviceChanges(manager, "currentSystemEffects").sink([context](const DevicePtr& device) {
        handleSystemEffectsChange(device, context);
    }));
}

void startKnownDeviceTracking(HDXDeviceManager& manager)
{
    startKnownDeviceTracking(manager, updateKnownDevices);
}

void startKnownDeviceTracking(HDXDeviceManager& manager, KnownDevicesUpdate update)
{
    // The scanner posts on its own queue; the known sets and the observers they install are the main thread's.
    std::shared_ptr<TNBluetooth> scanner = TNBluetooth::shared();
    // The callback holds the scanner, so the address that filters the notifications stays valid.
    // This source passes an empty removed set, so it reports arrivals but no departures.
    keep(notificationToken(platform::observation::NotificationCenter::defaultCenter(), TNBluetoothAdvertisingDevicesDidChange,
        scanner.get(), Queue::main(), [scanner, update](const platform::observation::Notification&) {
            // The whole reachable list each time, not just what is new, so `update` has to cope
            // with devices it already knows.
            PriorityDeviceSet added;
            for (const DevicePtr& device : scanner->bluetoothDevices()) {
                if (device && tnIsReachable(*device))
                    added.insert(device);
            }
            update(added, {});
        }));

    // Each delivery also hands over what left the list since the one before, so the known sets can shrink.
    auto previousConnected = std::make_shared<PriorityDeviceSet>();
    keep(connectedDevices(manager).receiveOn(Queue::main()).sink(
        [weak = std::weak_ptr<HDXDeviceManager>(manager.shared_from_this()), previousConnected, update](const HDXDeviceSet& devices) {
            if (std::shared_ptr<HDXDeviceManager> manager = weak.lock())
                objectWillChange(*manager).send(Void());
            PriorityDeviceSet added;
            for (const DevicePtr& device : devices) {
                if (device && isValid(*device))
                    added.insert(device);
            }
            // Compared with all the devices delivered, not just the valid ones: {A, B} followed by
            // {B, C} removes A, while a B still listed but no longer valid is in neither set. It
            // has to be taken before the previous set is overwritten, and it is empty for the
            // first delivery.
            PriorityDeviceSet removed = difference(*previousConnected, devices);
            *previousConnected = devices;
            update(added, removed);
        }));
    // A memory of its own: sharing one with the connected devices would report each source's
    // devices as gone when the other delivers.
    auto previousReceivers = std::make_shared<PriorityDeviceSet>();
    keep(availableReceivers().receiveOn(Queue::main()).sink([previousReceivers, update](const RLYDeviceSet& devices) {
        PriorityDeviceSet removed = difference(*previousReceivers, devices);
        *previousReceivers = devices;
        update(devices, removed);
    }));
}

void stopDevicePriorityEnforcement()
{
    Enforcement& state = enforcement();
    for (AnyCancellable& token : state.cancellables)
        token.cancel();
    state.cancellables.clear();
    // From here on runDevicePriorityPass() does nothing until the next start.
    state.rerun = nullptr;
    // The old flag had its only lasting owner here, so replacing it silences a launch pass still
    // in the queue.
    state.running = std::make_shared<bool>(true);
    observeSystemDevicePicks([](const DevicePtr&) { });
}

void runDevicePriorityPass()
{
    // A copy of the pointer, so the closure lives through the run even if the pass leads to a
    // stop.
    if (std::shared_ptr<std::function<void()>> rerun = enforcement().rerun)
        (*rerun)();
}

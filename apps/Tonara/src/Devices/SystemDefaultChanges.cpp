// SystemDefaultChanges: the change handlers of the three system roles, the picks announced by other programs, the known devices and the replacement rule.
#include "SystemDefaultChanges.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDevice+TNDeviceObservers.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceManager+TNAudioPreferredDevices.h"
#include "HDXDeviceManager.h"
#include "PriorityDeviceOrder.h"
#include "PriorityEnforcement.h"
#include "RLYNetworkDevice.h"
#include "TNFailureReporting.h"
#include "TNPreferences.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::TimePoint;
using DevicePtr = std::shared_ptr<HDXDevice>;
using DeviceSet = std::set<DevicePtr>;
using Role = PriorityDeviceKey::Role;

namespace {

// Made once and never destroyed; main thread only.
struct ChangeState {
    // Null until noteSystemInput() accepts a first device; a rejected device leaves the earlier
    // one in place.
    DevicePtr lastSystemInput;
    // Both sets own their devices, so a device that disconnected but keeps its place in the order
    // stays alive here. An insertion goes to one set by the device's direction, while a removal
    // tries both.
    DeviceSet knownOutputs;
    DeviceSet knownInputs;
};

ChangeState& state()
{
    // The state sits on the heap behind a static reference, so no destructor runs at process exit
    // while late work could still reach it. Only its creation is synchronised; the contents have
    // no lock.
    static auto& shared = *new ChangeState;
    return shared;
}

// A handler runs this long after the settle window of the enforcement, so
// the pass it runs no longer counts its own change as recent.
constexpr platform::dispatch::Duration kAfterSettling = std::chrono::milliseconds(50);

// On the main thread the work has finished when this returns; from any other thread it is only
// queued, so a caller must not count on its effects yet.
void onMainQueue(std::function<void()> work)
{
    if (platform::dispatch::isMainThread())
        work();
    else
        Queue::main()->async(std::move(work));
}

const std::shared_ptr<TNPreferences>& preferencesOf(const PriorityEnforcementContext& context)
{
    // The result can refer to the context's own member, so it must not be kept beyond the context.
    return context.preferences ? context.preferences : TNPreferences::shared();
}

HDXDeviceManager* managerOf(const PriorityEnforcementContext& context)
{
    // The raw pointer owns nothing; the context or the shared manager keeps the object alive while
    // it is used.
    return context.deviceManager ? context.deviceManager.get() : HDXDeviceManager::sharedDeviceManager().get();
}

bool isOutputOnlyInput(const HDXDevice& device)
{
    return device.isInput() && outputOnly(device);
}

DevicePtr pickFor(const PriorityDeviceKey& key)
{
    const SystemDevicePicks& picks = systemDevicePicks();
    // Uses find() because operator[] would insert an empty pick, and shouldKeepAnnouncingPick()
    // takes the mere presence of a key as a pick by the user.
    auto found = picks.find(key);
    return found == picks.end() ? nullptr : found->second;
}

std::string nowSetTo(const char* role, const HDXDevice& device)
{
    return std::string("The ") + role + " is now set to \u201C" + device.displayName() + "\u201D.";
}

// The first device of `devices` that is not `ignoring`, nor hidden when asked.
DevicePtr firstOther(const std::vector<DevicePtr>& devices, const DevicePtr& ignoring, bool skipHidden)
{
    for (const DevicePtr& device : devices) {
        // With a null `ignoring` no device is excluded, so the first non-null entry that passes
        // the hidden check wins. The callers rely on the order of the list for the ranking.
        if (device && device != ignoring && !(skipHidden && hiddenFromUI(*device)))
            return device;
    }
    return nullptr;
}

void scheduleChange(const DevicePtr& device, const PriorityEnforcementContext& context, bool input)
{
    // The date is the arrival's, though the enforcement reads it on the main
    // queue, where it is written.
    const TimePoint arrived = MonotonicClock::now();
    // The copied context shares its cells with the original, so the date written here is seen by
    // every pass that uses a copy of it.
    onMainQueue([device, context, input, arrived] {
        if (context.lastSystemChangeDates)
            (*context.lastSystemChangeDates)[input] = arrived;
        // The deadline counts from the arrival, not from this block's turn, so a busy main queue
        // does not lengthen the wait. With a 300 ms window, a change at 0 ms is handled at 350 ms.
        // If another of the same direction arrives at 200 ms, the first handler finds a change
        // only 150 ms old and its pass leaves the role alone; the second handler, at 550 ms, finds
        // it settled.
        Queue::main()->after(arrived + context.settleWindow + kAfterSettling, [device, context, input] {
            if (input)
                handleSystemInputChange(device, context);
            else
                handleSystemOutputChange(device, context);
        });
    });
}

} // namespace

void scheduleSystemOutputChange(const DevicePtr& device, const PriorityEnforcementContext& context)
{
    scheduleChange(device, context, false);
}

void scheduleSystemInputChange(const DevicePtr& device, const PriorityEnforcementContext& context)
{
    scheduleChange(device, context, true);
}

void handleSystemOutputChange(const DevicePtr& device, const PriorityEnforcementContext& context)
{
    // The message is left empty without a device, because handleSystemDeviceChange() then returns
    // before it builds a notice.
    handleSystemDeviceChange(device, PriorityDeviceKey::output(), preferencesOf(context)->preferredOutputDeviceSorting.get(), true,
        TNNotificationID::outputDeviceChanged, "System Output Change Detected", device ? nowSetTo("system output", *device) : "",
        context);
}

void handleSystemInputChange(const DevicePtr& device, const PriorityEnforcementContext& context)
{
    handleSystemDeviceChange(device, PriorityDeviceKey::input(), preferencesOf(context)->preferredInputDeviceSorting.get(), false,
        TNNotificationID::inputDeviceChanged, "System Input Change Detected", device ? nowSetTo("system input", *device) : "",
        context);
}

void handleSystemEffectsChange(const DevicePtr& device, const PriorityEnforcementContext& context)
{
    // The manager reports this change on whichever thread saw it, and the
    // picks and the pass belong to the main thread.
    onMainQueue([device, context] {
        // Unlike the output and input, this role records no change date and waits for no settle
        // window. The preferences are read when the work runs, so a switch flipped while it was
        // queued counts.
        handleSystemDeviceChange(device, PriorityDeviceKey::soundEffects(), preferencesOf(context)->preferredSFXDeviceSorting.get(),
            false, TNNotificationID::sfxDeviceChanged, "Sound Effects Device Change Detected",
            device ? nowSetTo("sound effects device", *device) : "", context);
    });
}

void handleSystemDeviceChange(const DevicePtr& device, const PriorityDeviceKey& key, bool orderingIsOn, bool suppressForNetworkRoute,
    TNNotificationID noticeID, const std::string& title, const std::string& message, const PriorityEnforcementContext& context)
{
    // With no device there is no pick to compare and nothing to name in a notice, but the pass
    // still runs so that the role can get a device.
    if (!device) {
        enforceDevicePriority(context);
        return;
    }
    SystemDevicePicks& picks = systemDevicePicks();
    // The system's own switch to AirPods that just connected ends the user's pick of the role.
    if (key.role != Role::soundEffects && device->isDefault() && device->isAirPods() && !isOutputOnlyInput(*device)) {
        // `pick` is a copy, so the device outlives the erase below. A pick that already is these
        // AirPods stays, since the user's choice and the system's agree.
        if (DevicePtr pick = pickFor(key); pick && pick != device) {
            debugLine("AirPods auto-switch replaces " + pick->description());
            picks.erase(key);
        }
    }

    // Must come after the erase above: a pass prefers the user's pick to the ranking, so a
    // displaced pick still in the table would pull the role back from the AirPods.
    enforceDevicePriority(context);

    if (!orderingIsOn) {
        bool airPodsConnected = false;
        // Only visible AirPods count. Without any, a role with ordering off goes on to the notice
        // like one with ordering on.
        for (const DevicePtr& connected : managerOf(context)->connectedDevices())
            airPodsConnected = airPodsConnected || (connected && isVisible(*connected) && connected->isAirPods());
        if (airPodsConnected) {
            if (key.role == Role::soundEffects && device->isDefault() && isOutput(*device) && device->isAirPods()) {
                debugLine("Override Auto-Switch for AirPods");
                // The pick itself stays in the table, so it can be put back again if the AirPods
                // take the role another time. Without a pick the AirPods keep the role.
                if (DevicePtr pick = pickFor(PriorityDeviceKey::soundEffects()))
                    makeSystemDevice(pick, false, false, true, [] { });
                return;
            }
            // AirPods taking over do not count as the user's change of mind, so the role's pick
            // survives.
            if (device->isAirPods())
                return;
            // A change to some other device ends the pick: with A picked, a change to B erases it,
            // while a change to A keeps it. Without a pick the erase does nothing.
            if (pickFor(key) != device)
                picks.erase(key);
            return;
        }
    }

    if (suppressForNetworkRoute && isRLYDevice(*device))
        return;
    auto notice = TNUserNotification::create(noticeID, title, "", message, TNUserNotification::standardTimeout());
    // The action holds the device strongly, so it can still be shown if it disconnects before the
    // user clicks.
    notice->setPrimaryAction([device] { showDevicesWindowWithFocusing(device); });
    TNUserNotificationCenter::shared()->post(notice);
}

void recordSystemDevicePick(const DevicePtr& device)
{
    if (!device || (device->isInput() && device->isBluetooth() && outputOnly(*device)))
        return;
    // Stored before the switch below, so that the change it causes finds this device as the pick
    // already. An earlier pick of the same direction is replaced.
    systemDevicePicks()[device->isInput() ? PriorityDeviceKey::input() : PriorityDeviceKey::output()] = device;
    if (!device->isDefault())
        makeSystemDevice(device, false, false, false, [] { });
}

DevicePtr pickedSystemInput()
{
    return pickFor(PriorityDeviceKey::input());
}

void noteSystemInput(const DevicePtr& device)
{
    // A rejected device does not clear the value, so trackedLastSystemInput() goes on giving the
    // last usable input.
    if (!device || device == dummySystemInput() || (device->isBluetooth() && outputOnly(*device)))
        return;
    state().lastSystemInput = device;
}

DevicePtr trackedLastSystemInput()
{
    return state().lastSystemInput;
}

DevicePtr preferredDevice(HDXDeviceManager& manager, const DevicePtr& ignoring, bool soundEffects)
{
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    DevicePtr result;
    if (soundEffects) {
        if (preferences->preferredSFXDeviceSorting.get())
            result = firstOther(rankedSoundEffectsDevices(manager), ignoring, false);
        // Reached when ordering of sound effects is off, and also when its ranked list holds
        // nothing but `ignoring`.
        if (!result)
            result = firstOther(preferredSystemDevices(manager), ignoring, true);
    }
    // A null `ignoring` counts as output. A sound-effects search that found nothing goes on with
    // this direction's lists too.
    const bool input = ignoring && ignoring->isInput();
    const bool ordering = input ? preferences->preferredInputDeviceSorting.get() : preferences->preferredOutputDeviceSorting.get();
    if (result)
        return result;
    if (ordering) {
        if (DevicePtr ranked = firstOther(input ? rankedInputDevices(manager) : rankedOutputDevices(manager), ignoring, false))
            return ranked;
    }
    if (DevicePtr listed = firstOther(input ? preferredInputDevices(manager) : preferredOutputDevices(manager), ignoring, true))
        return listed;
    // The last resort has no ranking: the first suitable device in the set's iteration order is
    // taken.
    const HDXDeviceSet connected = input ? connectedInputDevices(manager) : connectedOutputDevices(manager);
    return firstOther(std::vector<DevicePtr>(connected.begin(), connected.end()), ignoring, true);
}

bool shouldKeepAnnouncingPick(const DevicePtr& device, const PriorityDeviceKey& key)
{
    if (!device)
        return false;
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    const bool input = device->isInput();
    if (!(input ? preferences->preferredInputDeviceSorting.get() : preferences->preferredOutputDeviceSorting.get()))
        return false;
    // The key's presence is enough; which device was picked does not matter.
    if (systemDevicePicks().contains(key))
        return false;
    // Decided before the ranking is looked at, so AirPods are not held back by other AirPods
    // placed above them.
    if (device->isAirPods())
        return true;
    const Role role = input ? Role::input : Role::output;
    const double priority = sortPriority(*device, role);
    for (const DevicePtr& known : input ? state().knownInputs : state().knownOutputs) {
        // The comparison is strict: AirPods at 5 stop a device at 3, but with both at 4 the
        // announcing goes on.
        if (known && known->isAirPods() && sortPriority(*known, role) > priority)
            return false;
    }
    return true;
}

void updateKnownDevices(const DeviceSet& added, const DeviceSet& removed)
{
    ChangeState& known = state();
    for (const DevicePtr& device : added) {
        if (!device)
            continue;
        // Runs for each device in `added`, even one that is in the known set already; only the
        // insertion below ignores duplicates.
        installObservers(device);
        (device->isInput() ? known.knownInputs : known.knownOutputs).insert(device);
    }
    // Removals come second, so a device in both arguments ends up forgotten unless it is ranked. A
    // priority of 0 or more keeps it; a negative one means it has no place in the order.
    for (const DevicePtr& device : removed) {
        // The output and input orders share one key; a sound-effects rank alone keeps nothing.
        if (!device || sortPriority(*device, Role::output) >= 0)
            continue;
        known.knownInputs.erase(device);
        known.knownOutputs.erase(device);
    }
}

const DeviceSet& knownOutputDevices()
{
    // This is the live set, not a copy: updateKnownDevices() and the forget functions change it,
    // so none of them may run while a caller iterates over it.
    return state().knownOutputs;
}

const DeviceSet& knownInputDevices()
{
    return state().knownInputs;
}

void forgetKnownDevice(const DevicePtr& device)
{
    // Ignores the order, unlike a removal in updateKnownDevices(), so a ranked device goes too. It
    // returns if a later update adds it.
    state().knownOutputs.erase(device);
    state().knownInputs.erase(device);
}

void forgetKnownDevices()
{
    // Assigns over the contents and keeps the object, so references from knownOutputDevices() and
    // knownInputDevices() stay valid and now show empty sets.
    state() = ChangeState();
}

// PriorityDeviceRequests: the request tables per device and role, the back-off, the check after each switch and the success notice.
#include "PriorityDeviceRequests.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDevice+TNDevicesWindow.h"
#include "HDXDevice+TNSystemDevice.h"
#include "HDXDevice.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "PriorityEnforcement.h"
#include "RLYNetworkDevice.h"
#include "RLYValueText.h"
#include "SystemDefaultChanges.h"
#include "TNFailureReporting.h"
#include "TNPreferences.h"
#include "TNUserNotification.h"
#include "TNUserNotificationCenter.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

using platform::dispatch::Duration;
using platform::dispatch::MonotonicClock;
using platform::dispatch::TimePoint;
using platform::dispatch::WorkItem;
using DevicePtr = std::shared_ptr<HDXDevice>;
using Role = PriorityDeviceKey::Role;

namespace {

// Made once and never destroyed; main thread only.
struct RequestTables {
    // Time of the last accepted request. The row outlives a successful check and goes only when
    // the device departs, so a pair with an interval or a pending check has a date too;
    // forgetDepartedPriorityRequests() walks this table and relies on that.
    std::map<PriorityDeviceKey, TimePoint> dates;
    // The wait the next request has to respect, already doubled. A pair without a row uses the
    // context's minimum.
    std::map<PriorityDeviceKey, Duration> intervals;
    // Failed checks that led to another pass; the count stays until a success or a departure
    // clears it.
    std::map<PriorityDeviceKey, int> retryCounts;
    // At most one check per pair, kept here so that a newer request or a departure can cancel it.
    std::map<PriorityDeviceKey, std::shared_ptr<WorkItem>> pendingChecks;
};

RequestTables& tables()
{
    static auto& shared = *new RequestTables;
    return shared;
}

// A check fires this long after the interval it waits for, so that a switch
// taking the whole interval is seen done.
constexpr Duration kCheckMargin = std::chrono::milliseconds(50);
// How often a finished switch is asked whether the system took it yet.
constexpr Duration kSettlePoll = std::chrono::milliseconds(20);

bool orderingIsOn(const TNPreferences& preferences, const HDXDevice& device, Role role)
{
    // The role only tells sound effects apart; between input and output the device's own direction
    // decides, here as in the log and notice texts. A caller therefore has to pass a role that
    // matches the device.
    if (role == Role::soundEffects)
        return preferences.preferredSFXDeviceSorting.get();
    return device.isInput() ? preferences.preferredInputDeviceSorting.get() : preferences.preferredOutputDeviceSorting.get();
}

std::string secondsText(Duration duration)
{
    return RLYValueText(std::chrono::duration<double>(duration).count());
}

std::string describe(const DevicePtr& device)
{
    return device ? device->description() : "(null)";
}

// Whether the device is the role's device now, asked again each time.
std::function<bool()> defaultCheck(const DevicePtr& device, Role role, const std::shared_ptr<HDXDeviceManager>& manager)
{
    // Only weak references are captured. Once the device or the manager is gone the answer is
    // false, which a check counts as a switch that did not happen.
    return [weakDevice = std::weak_ptr<HDXDevice>(device), role, weakManager = std::weak_ptr<HDXDeviceManager>(manager)] {
        DevicePtr device = weakDevice.lock();
        std::shared_ptr<HDXDeviceManager> manager = weakManager.lock();
        return device && manager && isPriorityTargetDefault(device, role, *manager);
    };
}

struct NoticeTexts {
    TNNotificationID id;
    std::string title;
    std::string message;
};

NoticeTexts noticeTexts(const HDXDevice& device, Role role)
{
    const std::string order = " based on your \u201CPreferred Device Order\u201D settings in the \u201CAudio Devices\u201D window.";
    if (role == Role::soundEffects)
        return {TNNotificationID::preferredSFXDevice, "Default Sound Effects Changed",
            "Your Mac\u2019s sound effects have been changed" + order};
    const bool input = device.isInput();
    return {input ? TNNotificationID::preferredInputDevice : TNNotificationID::preferredOutputDevice,
        std::string("Default ") + (input ? "Input" : "Output") + " Changed",
        std::string("Your Mac\u2019s ") + (input ? "input" : "output") + " has been changed" + order};
}

// Runs `then` on the main queue once `isDefault` holds, or at `deadline`
// when it never does; asked every kSettlePoll.
void whenSwitchSettles(std::function<bool()> isDefault, TimePoint deadline, std::function<void()> then)
{
    // `then` runs at the deadline as well, so it has to ask `isDefault` again itself, as the
    // notice does.
    if (isDefault() || MonotonicClock::now() >= deadline) {
        then();
        return;
    }
    // Each round is a new item on the queue and takes the closures along, so the main thread is
    // free between two polls and the stack does not grow.
    platform::dispatch::Queue::main()->after(kSettlePoll, [isDefault = std::move(isDefault), deadline, then = std::move(then)]() mutable {
        whenSwitchSettles(std::move(isDefault), deadline, std::move(then));
    });
}

} // namespace

void requestPriorityDevice(const DevicePtr& target, Role role, const PriorityEnforcementContext& context)
{
    // These tests come before the tables are touched, so a request that ends here leaves the
    // pair's back-off as it was.
    if (!target)
        return;
    const std::shared_ptr<TNPreferences> preferences = context.preferences ? context.preferences : TNPreferences::shared();
    if (!orderingIsOn(*preferences, *target, role))
        return;
    if (!tnIsReachable(*target))
        return;
    const std::shared_ptr<HDXDeviceManager> manager = context.deviceManager;
    if (!manager || isPriorityTargetDefault(target, role, *manager))
        return;

    RequestTables& state = tables();
    const PriorityDeviceKey key{role, target};
    const auto interval = state.intervals.find(key);
    // The clamp also covers a stored interval above this context's maximum. With a minimum of 1 s
    // and a maximum of 8 s, accepted requests in a row store 2, 4, 8 and 8 s as the next wait, as
    // long as no check succeeds in between.
    const Duration wait = std::min(context.maximumInterval, interval == state.intervals.end() ? context.minimumInterval : interval->second);
    const auto date = state.dates.find(key);
    const TimePoint now = MonotonicClock::now();
    // A dropped request changes neither date nor interval, so a burst of requests cannot push the
    // next accepted one further away.
    if (date != state.dates.end() && now - date->second < wait) {
        debugLine("Ignoring priority device request for " + target->description() + " (rate limit: " + secondsText(wait) + "s)");
        return;
    }

    const char* roleName = role == Role::soundEffects ? "sound effects" : target->isInput() ? "input" : "output";
    const std::shared_ptr<DevicePtr>& previousCell =
        role == Role::soundEffects ? context.lastSeenEffects : target->isInput() ? context.lastSeenInput : context.lastSeenOutput;
    // Used for the debug line only: if the previous device is still reachable the switch is put
    // down to a connection, otherwise, also with no previous device, to a disconnection.
    const DevicePtr previous = previousCell ? *previousCell : nullptr;

    const Duration nextInterval = std::min(context.maximumInterval, 2 * wait);
    // Written before the switch is asked for, so a pass that the switch itself sets off already
    // meets the new rate limit.
    state.dates[key] = now;
    state.intervals[key] = nextInterval;
    debugLine(std::string("Enforcing ") + roleName + " device priority on device "
        + (previous && tnIsReachable(*previous) ? "connection" : "disconnection") + " " + describe(previous) + " -> "
        + target->description());

    // A request accepted in the 50 ms between the end of the interval and its check finds that
    // check still waiting. Left alone, it would judge the new switch too early and take the new
    // check's row out of the table.
    if (auto pending = state.pendingChecks.find(key); pending != state.pendingChecks.end()) {
        pending->second->cancel();
        state.pendingChecks.erase(pending);
    }
    auto check = WorkItem::create([target, role, isDefault = defaultCheck(target, role, manager), limit = context.retryLimit,
                                      rerun = context.rerun] { verifyPriorityDevice(target, role, isDefault, limit, rerun); });
    state.pendingChecks[key] = check;
    // The margin also lets the rerun through: with a new interval of 2 s the check fires at about
    // 2.05 s, when the pair's rate limit of 2 s has passed.
    platform::dispatch::Queue::main()->after(now + nextInterval + kCheckMargin, check);

    if (role != Role::soundEffects)
        announcePriorityDevicePick(target);
    // The wait for the notice ends when the check is due; a switch slower than that gets no notice
    // from this request.
    const TimePoint checkTime = now + nextInterval + kCheckMargin;
    makeSystemDevice(target, false, false, role == Role::soundEffects, [target, role, isDefault = defaultCheck(target, role, manager), checkTime] {
        // The selection only starts the system's switch: the default is
        // written on the device change queue and seen by the device manager
        // a moment after this completion.
        whenSwitchSettles(isDefault, checkTime, [target, role, isDefault] { postPreferredDeviceChangedNotice(isDefault, target, role); });
    });
}

void forgetDepartedPriorityRequests(const std::set<DevicePtr>& reachable)
{
    RequestTables& state = tables();
    for (auto date = state.dates.begin(); date != state.dates.end();) {
        // A reference into the row itself, so the date is erased last, after the other tables have
        // used the key.
        const PriorityDeviceKey& key = date->first;
        if (key.device && reachable.contains(key.device)) {
            ++date;
            continue;
        }
        state.intervals.erase(key);
        state.retryCounts.erase(key);
        // Cancelling is needed besides the erase, since the queue was given the item as well.
        if (auto pending = state.pendingChecks.find(key); pending != state.pendingChecks.end()) {
            pending->second->cancel();
            state.pendingChecks.erase(pending);
        }
        date = state.dates.erase(date);
    }
}

bool isPriorityTargetDefault(const DevicePtr& device, Role role, HDXDeviceManager& manager)
{
    if (!device)
        return false;
    if (role == Role::soundEffects)
        return currentSystemEffects(manager) == device;
    return isDefaultTN(device) && (device->isDefault() || isDefaultThroughSystemAirPlayDevice(*device));
}

void announcePriorityDevicePick(const DevicePtr& device)
{
    if (!device)
        return;
    const PriorityDeviceKey direction = device->isInput() ? PriorityDeviceKey::input() : PriorityDeviceKey::output();
    const SystemDevicePicks& picks = systemDevicePicks();
    if (auto pick = picks.find(direction); pick != picks.end() && pick->second == device) {
        announceSystemDevicePick(device, nullptr);
        return;
    }
    if (!shouldKeepAnnouncingPick(device, direction))
        return;
    // The weak capture ends the repeats once the device is gone.
    announceSystemDevicePick(device, [weak = std::weak_ptr<HDXDevice>(device), direction] {
        DevicePtr device = weak.lock();
        return device && shouldKeepAnnouncingPick(device, direction);
    });
}

void verifyPriorityDevice(const DevicePtr& device, Role role, const std::function<bool()>& isDefault, int retryLimit,
    const std::shared_ptr<std::function<void()>>& rerun)
{
    RequestTables& state = tables();
    const PriorityDeviceKey key{role, device};
    // Taken out first, because the pass below may file a new check for the same pair, which a
    // later erase would remove.
    state.pendingChecks.erase(key);
    if (isDefault && isDefault()) {
        state.intervals.erase(key);
        state.retryCounts.erase(key);
        return;
    }
    const auto counted = state.retryCounts.find(key);
    const int retries = counted == state.retryCounts.end() ? 0 : counted->second;
    // With a limit of 3, the first three failed checks run the pass again and the fourth stops
    // here. The count stays, so a later request for the pair still gets its check but no rerun
    // until a success or a departure clears it.
    if (retries >= retryLimit)
        return;
    state.retryCounts[key] = retries + 1;
    debugLine("Priority device " + describe(device) + " didn't become the default; retrying");
    // A copy: the pass may put another closure into the cell while it runs.
    const std::function<void()> pass = rerun ? *rerun : nullptr;
    if (pass)
        pass();
}

void postPreferredDeviceChangedNotice(const std::function<bool()>& isDefault, const DevicePtr& device, Role role)
{
    if (!device || !isDefault || !isDefault())
        return;
    // The switch is known to have worked, so the count need not wait for the pending check; the
    // interval is left for that check to clear.
    tables().retryCounts.erase(PriorityDeviceKey{role, device});
    NoticeTexts texts = noticeTexts(*device, role);
    auto notice = TNUserNotification::create(texts.id, std::move(texts.title), "", std::move(texts.message),
        TNUserNotification::standardTimeout());
    notice->setPrimaryAction([device, role] { showPreferredDeviceOrder(device, role); });
    TNUserNotificationCenter::shared()->post(notice);
}

void showPreferredDeviceOrder(const DevicePtr& device, Role role)
{
    showDevicesWindowWithFocusing(device);
    const std::shared_ptr<TNPreferences>& preferences = TNPreferences::shared();
    preferences->setPriorityDeviceSheetPresented(true);
    preferences->setPriorityDeviceSheetPane(role == Role::soundEffects ? PriorityDeviceSheetPane::soundEffects
            : device && device->isInput()                                ? PriorityDeviceSheetPane::input
                                                                        : PriorityDeviceSheetPane::output);
}

PriorityRequestState priorityRequestState(const PriorityDeviceKey& key)
{
    const RequestTables& state = tables();
    PriorityRequestState found;
    // Lookups only, not the index operator, so that asking leaves no rows behind.
    found.requested = state.dates.contains(key);
    if (auto interval = state.intervals.find(key); interval != state.intervals.end())
        found.intervalSeconds = std::chrono::duration<double>(interval->second).count();
    if (auto count = state.retryCounts.find(key); count != state.retryCounts.end())
        found.retryCount = count->second;
    found.checkPending = state.pendingChecks.contains(key);
    return found;
}

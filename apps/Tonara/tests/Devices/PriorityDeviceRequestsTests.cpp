// PriorityDeviceRequestsTests: the preferred order's requests: the back-off, the checks and retries, the pairs of device
// and role, what is never requested, the success notice and its action, and the debug lines.
#include "PriorityDeviceRequests.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "HDXDevice+TNDevicePresentation.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "MWDebugCenter.h"
#include "ObservedDeviceWorld.h"
#include "PriorityEnforcement.h"
#include "RLYValueText.h"
#include "SystemDefaultChanges.h"
#include "SystemDeviceSelections.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using namespace std::chrono_literals;
using namespace observed_test;
using Role = PriorityDeviceKey::Role;

namespace {

// Whether debug lines are written is settled once per process: the debugger is active from the start.
const bool kDebuggerActive = [] {
    // The initializer of a namespace-scope constant runs before the tests of this file do, which
    // is early enough for a setting that is read once. The returned value exists so that the call
    // can serve as an initializer.
    MWDebugCenter::sharedCenter()->setDebuggerState("Tonara", MWDebuggerState::Active);
    return true;
}();

// Request states, picks, preferences and the debugger's lines are shared by the tests of the
// process, so the fixture resets them or marks its place in them on the way in, and clears up
// again on the way out.
class PriorityDeviceRequests : public ObservedDeviceTest {
protected:
    PriorityDeviceRequests()
    {
        rebindSystemDeviceSelections();
        // The argument is the set of devices still present. An empty set makes every device a
        // departed one, which drops all request states.
        forgetDepartedPriorityRequests({});
        systemDevicePicks().clear();
        setOrdering(true);
        // The debugger still holds the lines of earlier tests. Its length at this point is where
        // `lines` starts reading.
        firstLine = debugger()->lines().size();
        world.runUntilIdle();
    }
    ~PriorityDeviceRequests() override
    {
        // Dropping the states also cancels their pending checks, so a check armed by this test
        // can't run during a later one.
        forgetDepartedPriorityRequests({});
        systemDevicePicks().clear();
        setOrdering(false);
        (void)TNPreferences::shared()->setPriorityDeviceSheetPresented(false);
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    // The debug lines written since the test began that contain `part`.
    std::vector<std::string> lines(const std::string& part) const
    {
        std::vector<std::string> found;
        const std::vector<std::string> all = debugger()->lines();
        for (size_t index = firstLine; index < all.size(); ++index) {
            if (all[index].find(part) != std::string::npos)
                found.push_back(all[index]);
        }
        return found;
    }
    // Switches the ordering of all three roles together. A request looks at the preference of its
    // own role, so a test can turn a single one off afterwards.
    static void setOrdering(bool on)
    {
        const auto& preferences = TNPreferences::shared();
        (void)preferences->preferredOutputDeviceSorting.set(on);
        (void)preferences->preferredInputDeviceSorting.set(on);
        (void)preferences->preferredSFXDeviceSorting.set(on);
    }
    // The start's context, with the previous devices of the world's defaults.
    PriorityEnforcementContext context()
    {
        // The last-seen devices are reached through pointers, so a test can replace one in place
        // later, as the test of the disconnection line does.
        PriorityEnforcementContext made = makePriorityEnforcementContext(*devices.manager);
        *made.lastSeenInput = device("Headset", true);
        *made.lastSeenOutput = device("Speakers");
        *made.lastSeenEffects = device("Speakers");
        return made;
    }
    // Devices that never become the system device: their switch fails before it selects them.
    static void refuseSwitches()
    {
        setSystemDeviceActivation([](DevicePtr) -> platform::concurrency::Async<void> {
            throw std::runtime_error("not today");
            // Never reached, yet needed: co_return makes the lambda a coroutine, so the exception
            // travels through the returned Async instead of leaving the call itself.
            co_return;
        });
    }
    // Reads the state without making a request. A pair that was never requested reports
    // `requested` as false.
    PriorityRequestState stateOf(const DevicePtr& device, Role role) const { return priorityRequestState({role, device}); }

    size_t firstLine = 0;
};

TEST_F(PriorityDeviceRequests, TheBackOffDoublesFromTheMinimumToTheCap)
{
    ASSERT_TRUE(kDebuggerActive);
    // If the switch succeeded, Headphones would become the default, and further requests would be
    // dropped for that reason instead of by the back-off.
    refuseSwitches();
    const auto headphones = device("Headphones");
    const PriorityEnforcementContext made = context();
    // Each accepted request waits for the interval before it, then doubles it, up to 10 s.
    const struct {
        // `wait` is the interval the previous step left behind and `interval` the one after this
        // request: 4, then 8, then 16 cut to 10, then 10 again.
        double wait;
        double interval;
    } steps[] = {{0, 4}, {4, 8}, {8, 10}, {10, 10}, {10, 10}};
    size_t ignored = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.wait);
        if (step.wait > 0) {
            // Stops 10 ms short of the limit, for the first wait at 3.99 s, where the request must
            // be ignored. The remaining 10 ms then bring it to exactly 4 s, where it must be
            // accepted.
            world.advance(platform::dispatch::durationFromSeconds(step.wait) - 10ms);
            // An ignored request must not restart the wait. If it did, the request 10 ms later
            // would be ignored too.
            requestPriorityDevice(headphones, Role::output, made);
            const std::vector<std::string> held = lines("Ignoring priority device request for " + headphones->description());
            // The running count shows that exactly one line was added for this attempt.
            ASSERT_EQ(held.size(), ++ignored);
            EXPECT_NE(held.back().find("(rate limit: " + RLYValueText(step.wait) + "s)"), std::string::npos) << held.back();
            world.advance(10ms);
        }
        requestPriorityDevice(headphones, Role::output, made);
        EXPECT_EQ(lines("Ignoring priority device request").size(), ignored) << "accepted";
        EXPECT_EQ(stateOf(headphones, Role::output).intervalSeconds, step.interval);
        EXPECT_TRUE(stateOf(headphones, Role::output).checkPending);
    }
    // The loop built its numbers with RLYValueText; this spells out one whole line, so the written
    // form "4.0s" is fixed as well.
    EXPECT_EQ(lines("Ignoring priority device request for").front(),
        "Ignoring priority device request for " + headphones->description() + " (rate limit: 4.0s)");
}

TEST_F(PriorityDeviceRequests, ADeviceThatNeverSwitchesIsRetriedThreeTimesThenLeftAlone)
{
    refuseSwitches();
    const auto headphones = device("Headphones");
    PriorityEnforcementContext made = context();
    int passes = 0;
    // The pass a retry runs asks for the same device again. By reference: a copy of the context in its own
    // rerun would hold itself.
    *made.rerun = [&] {
        // Counts the reruns separately from the log, so the three retries are confirmed by two
        // independent measures.
        ++passes;
        requestPriorityDevice(headphones, Role::output, made);
    };
    const std::string enforcing = "Enforcing output device priority on device";
    const std::string retrying = "Priority device " + headphones->description() + " didn't become the default; retrying";
    requestPriorityDevice(headphones, Role::output, made);
    // Each check comes its request's new interval and 50 ms after it.
    for (double check : {4.05, 8.05, 10.05, 10.05}) {
        // The request at 0 s is checked at 4.05 s, and the reruns follow at 4.05, 12.10 and 22.15
        // s, with the last check at 32.20 s. The 50 ms matter: the rerun's request comes after the
        // 4 s limit has passed and is accepted, where an earlier one would be ignored as too soon.
        SCOPED_TRACE(check);
        const size_t requests = lines(enforcing).size();
        world.advance(platform::dispatch::durationFromSeconds(check) - 1ms);
        EXPECT_EQ(lines(enforcing).size(), requests) << "not checked yet";
        world.advance(1ms);
        // Lets the work started by the check finish before the next round counts the requests.
        world.runUntilIdle();
    }
    EXPECT_EQ(lines(enforcing).size(), 4u) << "the first request and three retries";
    EXPECT_EQ(lines(retrying).size(), 3u);
    EXPECT_EQ(passes, 3);
    // The fourth failed check leaves the count at 3 and arms nothing further.
    EXPECT_EQ(stateOf(headphones, Role::output).retryCount, 3);
    EXPECT_FALSE(stateOf(headphones, Role::output).checkPending);
    // Longer than the greatest interval of 10 s, so another check would have shown itself by now.
    world.advance(60s);
    EXPECT_EQ(lines(enforcing).size(), 4u) << "silence after the last failed check";
    EXPECT_EQ(passes, 3);
    EXPECT_FALSE(devices.manager->defaultOutputDevice() == headphones);
}

TEST_F(PriorityDeviceRequests, ASwitchThatTookClearsTheBackOffButKeepsTheDate)
{
    const auto headphones = device("Headphones");
    const PriorityEnforcementContext made = context();
    requestPriorityDevice(headphones, Role::output, made);
    // Enough for the switch to finish but still before the check at 4.05 s. The next 3 s bring the
    // time to 5 s, past that check.
    world.advance(2s);
    ASSERT_TRUE(isPriorityTargetDefault(headphones, Role::output, *devices.manager));
    world.advance(3s);
    const PriorityRequestState after = stateOf(headphones, Role::output);
    // The pair stays on record as requested while its interval and retry count return to zero.
    EXPECT_TRUE(after.requested);
    EXPECT_EQ(after.intervalSeconds, 0.0);
    EXPECT_EQ(after.retryCount, 0);
    EXPECT_FALSE(after.checkPending);
    EXPECT_TRUE(lines("didn't become the default").empty());
}

TEST_F(PriorityDeviceRequests, OneDeviceInTwoRolesIsTwoPairs)
{
    refuseSwitches();
    const auto headphones = device("Headphones");
    const PriorityEnforcementContext made = context();
    requestPriorityDevice(headphones, Role::output, made);
    // Accepted at once although the same device was requested a moment ago, because the limit
    // belongs to the pair of device and role.
    requestPriorityDevice(headphones, Role::soundEffects, made);
    EXPECT_EQ(lines("Enforcing output device priority on device connection").size(), 1u);
    EXPECT_EQ(lines("Enforcing sound effects device priority on device connection").size(), 1u);
    world.advance(1s);
    // One second is within the 4 s of this pair, so the request is ignored. Both intervals stay at
    // 4: an ignored request doesn't double anything.
    requestPriorityDevice(headphones, Role::soundEffects, made);
    EXPECT_EQ(lines("Ignoring priority device request").size(), 1u);
    EXPECT_EQ(stateOf(headphones, Role::output).intervalSeconds, 4.0);
    EXPECT_EQ(stateOf(headphones, Role::soundEffects).intervalSeconds, 4.0);
    // Headphones are in the set of present devices, so their state must survive the call.
    forgetDepartedPriorityRequests({headphones});
    EXPECT_TRUE(stateOf(headphones, Role::output).requested) << "still reachable";
}

TEST_F(PriorityDeviceRequests, NothingIsDoneOrLoggedWhenTheRequestIsNotWanted)
{
    const auto speakers = device("Speakers");
    const auto headphones = device("Headphones");
    // The handle is taken before the removal, so the unreachable device can still be passed as a
    // target.
    const auto pods = device("Pods");
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Pods")));
    world.runUntilIdle();
    ASSERT_FALSE(tnIsReachable(*pods));
    const PriorityEnforcementContext made = context();
    const struct {
        const char* what;
        DevicePtr target;
        Role role;
        std::function<void()> before;
    } cases[] = {
        {"no target", nullptr, Role::output, [] { }},
        {"output ordering off", headphones, Role::output, [] { (void)TNPreferences::shared()->preferredOutputDeviceSorting.set(false); }},
        {"sound-effects ordering off", headphones, Role::soundEffects,
            [] { (void)TNPreferences::shared()->preferredSFXDeviceSorting.set(false); }},
        {"unreachable", pods, Role::output, [] { }},
        {"already the output", speakers, Role::output, [] { }},
        {"already the sound-effects device", speakers, Role::soundEffects, [] { }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        // Undoes the preference an earlier case switched off, so each case fails on its own
        // condition only.
        setOrdering(true);
        each.before();
        requestPriorityDevice(each.target, each.role, made);
        EXPECT_FALSE(stateOf(each.target, each.role).requested);
        // "Enforcing ... device priority" and "Ignoring priority device request" both contain this
        // word, so accepted and rate-limited requests are ruled out together.
        EXPECT_TRUE(lines("priority").empty());
    }
    // A first check would come after 4.05 s, so 12 s leave time for any delayed notice or switch
    // to appear.
    world.advance(12s);
    EXPECT_TRUE(shownNotices().empty());
    EXPECT_EQ(devices.manager->defaultOutputDevice(), speakers);
}

TEST_F(PriorityDeviceRequests, TheLogSaysWhetherThePreviousDeviceIsStillThere)
{
    refuseSwitches();
    const auto headphones = device("Headphones");
    const auto pods = device("Pods");
    PriorityEnforcementContext made = context();
    requestPriorityDevice(headphones, Role::output, made);
    // The previous output, Speakers, is still reachable, so the line speaks of a connection. Once
    // the previous device is gone, as with Pods below, it speaks of a disconnection.
    EXPECT_EQ(lines("Enforcing").back(), "Enforcing output device priority on device connection " + device("Speakers")->description()
            + " -> " + headphones->description());

    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Pods")));
    world.runUntilIdle();
    *made.lastSeenEffects = pods;
    // Uses the other role because a second output request for Headphones would fall within the
    // limit of the first and log a different line.
    requestPriorityDevice(headphones, Role::soundEffects, made);
    EXPECT_EQ(lines("Enforcing").back(),
        "Enforcing sound effects device priority on device disconnection " + pods->description() + " -> " + headphones->description());
}

TEST_F(PriorityDeviceRequests, TheSuccessNoticeNamesTheRoleAndOpensTheOrderOnItsPane)
{
    // The three notices end in the same words; only the part before them names the role.
    const std::string order = " based on your \u201CPreferred Device Order\u201D settings in the \u201CAudio Devices\u201D window.";
    const struct {
        const char* uid;
        bool input;
        Role role;
        std::string shown;
        PriorityDeviceSheetPane pane;
    } cases[] = {
        {"Headphones", false, Role::output,
            "com.velmora.tonara.notification.PreferredOutputDevice: Default Output Changed | Your Mac\u2019s output has been changed" + order,
            PriorityDeviceSheetPane::output},
        {"Interface", true, Role::input,
            "com.velmora.tonara.notification.PreferredInputDevice: Default Input Changed | Your Mac\u2019s input has been changed" + order,
            PriorityDeviceSheetPane::input},
        {"Headphones", false, Role::soundEffects,
            "com.velmora.tonara.notification.PreferredSFXDevice: Default Sound Effects Changed | Your Mac\u2019s sound effects have "
            "been changed" + order,
            PriorityDeviceSheetPane::soundEffects},
    };
    for (bool voiceOver : {false, true}) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.shown) + (voiceOver ? " with VoiceOver" : ""));
            // The same pairs return in the VoiceOver round, so each case starts without the
            // history of earlier requests.
            forgetDepartedPriorityRequests({});
            // Moves the role back to a device other than the target. Otherwise the target would
            // already be the default from an earlier case and the request would do nothing.
            makeSystemDevice(device(each.input ? "Headset" : "Speakers", each.input), false, false, each.role == Role::soundEffects,
                [] { });
            world.advance(2s);
            // Clears whatever is still shown, so the notice read below is the one this case's
            // request brings.
            dismissAll();
            // Set before the request, since the notice's timeout depends on it: 15 s with
            // VoiceOver, 5 s without.
            MWSetVoiceOverActive(voiceOver);
            const auto target = device(each.uid, each.input);
            requestPriorityDevice(target, each.role, context());
            world.advance(2s);
            const std::vector<std::string> shown = shownNotices();
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), each.shown);
            EXPECT_EQ(TNUserNotificationCenter::shared()->notificationContainers.get().front()->notification()->timeout(),
                voiceOver ? 15.0 : 5.0);
            // The recorded openings and the sheet's flag are cleared first, so what is found
            // afterwards comes from activating the notice.
            opened.clear();
            (void)TNPreferences::shared()->setPriorityDeviceSheetPresented(false);
            activateShownNotice();
            EXPECT_EQ(opened, std::vector<std::string>{each.uid});
            EXPECT_TRUE(TNPreferences::shared()->priorityDeviceSheetPresented());
            EXPECT_EQ(TNPreferences::shared()->priorityDeviceSheetPane(), each.pane);
        }
    }
}

TEST_F(PriorityDeviceRequests, ADepartedDeviceLosesItsStateAndItsPendingCheck)
{
    refuseSwitches();
    const auto headphones = device("Headphones");
    PriorityEnforcementContext made = context();
    int passes = 0;
    *made.rerun = [&] { ++passes; };
    requestPriorityDevice(headphones, Role::output, made);
    ASSERT_TRUE(stateOf(headphones, Role::output).checkPending);
    // Headphones are still plugged in; the function goes by the set it is given, and they aren't
    // in it.
    forgetDepartedPriorityRequests({device("Speakers")});
    EXPECT_FALSE(stateOf(headphones, Role::output).requested);
    EXPECT_FALSE(stateOf(headphones, Role::output).checkPending);
    // Past the 4.05 s at which the check was due.
    world.advance(5s);
    EXPECT_EQ(passes, 0) << "the cancelled check never ran";
    requestPriorityDevice(headphones, Role::output, made);
    // Had the old state survived, this second request would have doubled the interval to 8.
    EXPECT_EQ(stateOf(headphones, Role::output).intervalSeconds, 4.0) << "back at the minimum";
}

TEST_F(PriorityDeviceRequests, OutputAndInputSwitchesAreAnnouncedSoundEffectsNever)
{
    std::vector<std::string> picks;
    auto token = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
        std::string(TNAudioDevicePickNotification), std::nullopt, platform::dispatch::Queue::main(), [&](const auto& note) {
            // A note without user info or without a UID is recorded as "?", so it shows up in the
            // comparison.
            const auto* uid = note.userInfo ? note.userInfo->find(TNAudioDevicePickUIDKey) : nullptr;
            picks.push_back(uid && uid->string() ? *uid->string() : "?");
        });
    ASSERT_TRUE(token);
    const PriorityEnforcementContext made = context();
    // The sound-effects switch comes first. If it were announced, "Headphones" would stand in the
    // list twice and the final comparison would fail.
    requestPriorityDevice(device("Headphones"), Role::soundEffects, made);
    world.advance(2s);
    requestPriorityDevice(device("Headphones"), Role::output, made);
    // Waits for the output's announcement before requesting the input, which fixes the order of
    // the two picks.
    world.runUntil([&] { return !picks.empty(); });
    requestPriorityDevice(device("Interface", true), Role::input, made);
    world.runUntil([&] { return picks.size() >= 2; });
    // A marker sent last arrives after any pick sent before it.
    ASSERT_TRUE(platform::notify::DistributedNotificationCenter::defaultCenter().post(std::string(TNAudioDevicePickNotification),
        std::nullopt, platform::foundation::Dictionary {{std::string(TNAudioDevicePickUIDKey), platform::foundation::Value("marker")}}));
    world.runUntil([&] { return picks.size() >= 3; });
    EXPECT_EQ(picks, (std::vector<std::string>{"Headphones", "Interface", "marker"}));
}

} // namespace

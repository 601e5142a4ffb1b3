// RLYRouteEstablishmentTests: one establishment from the request to a running route, scenario by scenario on the virtual clock, over scripted route links.
#include "RLYRouteProcessConnectionManager.h"

#include <gtest/gtest.h>

#include "RouteTestWorld.h"

#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYOverrideKeys.h"
#include "RLYValueText.h"

#include "HDXPlayer.h"
#include "HDXVirtualDeviceConfig.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace route_test;
using namespace platform::concurrency;

namespace {

// Checks how a call to establishRoute takes a receiver from the request to a connected route, and
// what it leaves behind when it is refused, cancelled or fails. The fixture starts the call as a
// task, moves the virtual clock, and then reads the device's flags, the scripted connections'
// counters, the captured log lines and the host's recorded calls. Table tests renew the receiver
// or clear the counters between rows, because the counts would otherwise add up. The scripted
// answer has to be in place before the call reaches the route link.
struct Flags {
    // The tables fill these fields by position, so their order matters: {true, false, true, false}
    // is a user-driven, hidden request that waits for activity. A plain {} is a user-driven,
    // hidden request that does not wait.
    bool userDriven = true;
    bool visible = false;
    bool waitForActivity = false;
    bool allowAutomaticRetry = false;
};

// A device's flags after a way out.
struct FlagState {
    bool connectingInternal = false;
    bool connecting = false;
    bool establishingRoute = false;
    bool autoConnectionDisabled = false;
    // Compares all four flags at once, so a flag that was wrongly left set fails a test even if
    // the test is about another one.
    bool operator==(const FlagState&) const = default;
};

// GoogleTest prints the values with this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const FlagState& flags)
{
    return out << "{internal " << flags.connectingInternal << ", connecting " << flags.connecting << ", establishing "
               << flags.establishingRoute << ", autoOff " << flags.autoConnectionDisabled << "}";
}

FlagState flagsOf(const HDXDevice& device)
{
    return {connectingInternal(device), connecting(device), establishingRoute(device), autoConnectionDisabled(device)};
}

class Establishment : public ::testing::Test, protected RouteTestWorld {
protected:
    // Starts with a hidden device configuration held by the host, and replaces the reachability
    // check with one that counts its calls and answers from reachableNow. A test can therefore
    // change the answer while a call is polling.
    Establishment()
    {
        ZLSetLog(ZLLogLevelDebug);
        holdVirtualDevice(true);
        manager->setReachability([this](const HDXDevice&) {
            ++reachabilityLooks;
            return reachableNow;
        });
    }
    // Runs while the base class and its manager still exist. It tears down whatever device points
    // to at that moment, so a test that puts a new receiver there has to tear the earlier one down
    // itself.
    ~Establishment() override
    {
        for (const auto& made : std::vector<std::shared_ptr<RouteReceiver>> {device, other})
            EXPECT_TRUE(tearDown(made));
    }

    std::shared_ptr<RouteReceiver> device = RouteReceiver::create(kRouteUID);
    std::shared_ptr<RouteReceiver> other = RouteReceiver::create(kRouteUID + "-other");
    bool reachableNow = true;
    int reachabilityLooks = 0;

    // The lambda captures nothing and takes its values as parameters, which a coroutine copies
    // into its own frame. The task therefore does not depend on the lambda or on the caller's
    // Flags; the manager is a raw pointer and has to outlive the task. A null who means the
    // fixture's device.
    Task<void> establish(Flags flags, std::shared_ptr<RouteReceiver> who = nullptr)
    {
        return runTask([](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d, Flags f) -> Async<void> {
            co_await m->establishRoute(d, f.userDriven, f.visible, f.waitForActivity, f.allowAutomaticRetry);
        }, manager.get(), std::shared_ptr<HDXDevice>(who ? who : device), flags);
    }
    // A group id in the overridden TXT record is what makes a receiver count as grouped in these
    // tests, so no real record is needed.
    static void makeGrouped(HDXDevice& receiver)
    {
        receiver.setOverride(platform::foundation::Value(platform::foundation::Dictionary {
                                 {"gid", platform::foundation::Value(std::string("group-1"))}}),
            RLYTxtRecordKey);
    }
    std::vector<std::string> texts(const ZLLogCapture& capture) const
    {
        std::vector<std::string> lines;
        for (const auto& record : capture.records())
            lines.push_back(record.text);
        return lines;
    }
    // Matches a whole line, with the log prefix and the newline added here. Use hasPrefix where
    // the end of the line varies, such as the time taken.
    static bool has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), "[Relaydock] " + line + "\n") != lines.end();
    }
    static bool hasPrefix(const std::vector<std::string>& lines, const std::string& start)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with("[Relaydock] " + start); });
    }
    // The cast is unchecked, so it may be used just for connections that the scripted links made.
    std::shared_ptr<ScriptedRouteConnection> scripted(const std::shared_ptr<RLYRouteProcessConnection>& connection)
    {
        return std::static_pointer_cast<ScriptedRouteConnection>(connection);
    }
};

} // namespace

TEST_F(Establishment, AnAutomaticRequestIsRefusedAfterAFailedStartAndAUserDrivenOneClearsTheBlock)
{
    struct Row {
        const char* what;
        Flags flags;
        bool proceeds;
    };
    const Row rows[] = {
        {"automatic, no retry allowed: refused", {false, false, false, false}, false},
        {"automatic with retry allowed: goes on", {false, false, false, true}, true},
        {"user-driven: goes on, and success clears the block", {true, false, false, false}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device = RouteReceiver::create(kRouteUID);
        // Puts the device in the state that a failed start leaves behind, without running one.
        setAutoConnectionDisabled(*device, true);
        ZLLogCapture capture;
        auto call = establish(row.flags);
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        const auto lines = texts(capture);
        EXPECT_EQ(lines.front(), "[Relaydock] Establishing AirPlay route request for " + device->description()
                + " - waiting false reachable: true\n");
        if (!row.proceeds) {
            // The request line is logged before the refusal, so a refused call still leaves one
            // line. The call also returns normally, which is why no failure is expected in any
            // row.
            EXPECT_EQ(lines.size(), 1u) << "nothing beyond the request line";
            EXPECT_EQ(manager->registeredConnection(device), nullptr);
            EXPECT_EQ(flagsOf(*device), (FlagState {false, false, false, true}));
        } else {
            ASSERT_TRUE(manager->registeredConnection(device));
            EXPECT_TRUE(manager->registeredConnection(device)->isConnected());
            // In FlagState's order: the internal hold is released, connecting and establishing
            // stay set, and the block is cleared. The automatic call that may retry clears the
            // block just as the user-driven one does.
            EXPECT_EQ(flagsOf(*device), (FlagState {false, true, true, false})) << "connecting and establishing stay for their owners";
        }
        ASSERT_TRUE(tearDown(device));
    }
}

TEST_F(Establishment, AnUnreachableReceiverIsPolledEvery100msUntilTheCallIsCancelled)
{
    reachableNow = false;
    auto call = establish({});
    // The poll due at exactly 1000 ms is included. That gives 1 look for the request line, 1 at
    // once and 10 at 100 to 1000 ms, which makes 12.
    world().advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(call.isFinished());
    EXPECT_EQ(reachabilityLooks, 12) << "the request line's look, then one at once and one every 100 ms";
    call.cancel();
    ASSERT_TRUE(finish(call));
    EXPECT_TRUE(isCancellation(failureOf(call)));
    // The polling comes before the call takes hold of the device, so a cancellation here has no
    // flags to restore and no connection to invalidate.
    EXPECT_EQ(flagsOf(*device), FlagState {}) << "nothing was set";
    EXPECT_EQ(links.connections.size(), 0u);
}

TEST_F(Establishment, ASecondCallWaitsForTheFirstAndThenOnlyReactivates)
{
    // The slow answer keeps the first call busy until 2 s. The second starts at 0.5 s and is still
    // waiting at 1.5 s.
    links.answer.after = std::chrono::seconds(2);
    auto first = establish({});
    world().advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(connectingInternal(*device));
    auto second = establish({});
    world().advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(second.isFinished()) << "waits while the first holds the device";
    ASSERT_TRUE(finish(first));
    // The short limit shows that the second call goes on soon after the first lets go and does not
    // sit through another 2 s connection.
    ASSERT_TRUE(finish(second, std::chrono::milliseconds(200)));
    EXPECT_FALSE(failureOf(first)) << messageOf(failureOf(first));
    EXPECT_FALSE(failureOf(second)) << messageOf(failureOf(second));
    ASSERT_EQ(links.connections.size(), 1u);
    EXPECT_EQ(links.connections[0]->connects, 1) << "the route service started once";
    EXPECT_EQ(monitorStarts, 2) << "the second call re-activated the virtual device";
    EXPECT_FALSE(connectingInternal(*device));
}

TEST_F(Establishment, APendingActivityWaitIsEndedOnlyWhenTheCallDoesNotWaitForActivity)
{
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "the call waits for activity" : "the call does not");
        device = RouteReceiver::create(kRouteUID);
        auto pending = runTask([](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d) -> Async<void> {
            co_await m->awaitActivity(d, false);
        }, manager.get(), std::shared_ptr<HDXDevice>(device));
        // Lets the pending wait reach its suspension point; otherwise the call below might start
        // before there is a wait to end.
        world().runUntilIdle();
        ASSERT_TRUE(awaitingActivity(*device));
        auto call = establish({true, false, waits, false});
        world().advance(std::chrono::seconds(2));
        // Without the activity flag the call ends the older wait and completes within the 2 s.
        // With it both are still open, and the audio reported below releases them together.
        EXPECT_EQ(pending.isFinished(), !waits);
        EXPECT_EQ(call.isFinished(), !waits) << "a call that waits for activity waits with the pending wait";
        if (waits)
            updateAudioActivity(*device, true);
        ASSERT_TRUE(finish(pending));
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(pending)) << "ended by request or by the audio: a normal return";
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        EXPECT_TRUE(manager->registeredConnection(device)->isConnected());
        updateAudioActivity(*device, false);
        ASSERT_TRUE(tearDown(device));
    }
}

TEST_F(Establishment, AFailedConnectionIsTornDownBeforeARetryOnlyByAUserOrARetryingCall)
{
    struct Row {
        const char* what;
        Flags flags;
        bool tornDown;
    };
    const Row rows[] = {
        {"user-driven: torn down, a new connection", {true, false, false, false}, true},
        {"automatic retry: torn down", {false, false, false, true}, true},
        {"automatic, no retry: the same connection goes on", {false, false, false, false}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device = RouteReceiver::create(kRouteUID);
        links.connections.clear();
        // Asking the manager for a connection registers one without connecting it. That is how a
        // failed connection looks to the next call: registered but not connected.
        auto failed = scripted(manager->connection(device));
        ZLLogCapture capture;
        auto call = establish(row.flags);
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        EXPECT_EQ(has(texts(capture), "Retrying connection - tearing down existing route for " + device->description()), row.tornDown);
        EXPECT_EQ(failed->invalidations, row.tornDown ? 1 : 0);
        // When torn down, the old connection is invalidated once and never connected, and a second
        // one appears in links. Otherwise the same object gets its first connect and links still
        // holds one.
        EXPECT_EQ(failed->connects, row.tornDown ? 0 : 1);
        EXPECT_EQ(links.connections.size(), row.tornDown ? 2u : 1u);
        EXPECT_TRUE(manager->registeredConnection(device)->isConnected());
        ASSERT_TRUE(tearDown(device));
    }
}

TEST_F(Establishment, ALiveConnectionIsAlreadyEstablishedOnlyWhenTheVisibilityIsAsAsked)
{
    // All rows share this receiver, so it is made grouped once. The connections and monitor starts
    // are reset inside the loop instead.
    makeGrouped(*device);
    struct Row {
        const char* what;
        bool visible;
        bool heldHidden;
        bool alreadyEstablished;
    };
    const Row rows[] = {
        {"visible grouped asked, shown: already established", true, false, true},
        {"hidden asked, hidden: already established", false, true, true},
        {"visible grouped asked, hidden: the whole establishment", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        holdVirtualDevice(row.heldHidden);
        links.connections.clear();
        // Alive elsewhere and connected, not registered here.
        auto alive = scripted(RLYRouteProcessConnection::make(device));
        // Connects the link directly and not through establishRoute, so the manager has no
        // registration for it yet. This connect is the first one in the count checked below.
        ASSERT_TRUE(connectNow(std::shared_ptr<RLYRouteProcessConnection>(alive)));
        // Cleared after the setup, so that the count shows just what the call itself starts.
        monitorStarts = 0;
        ZLLogCapture capture;
        auto call = establish({true, row.visible, false, false});
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        const auto lines = texts(capture);
        EXPECT_EQ(has(lines, "AirPlay connection already established"), row.alreadyEstablished);
        EXPECT_EQ(manager->registeredConnection(device), alive) << "taken up, not duplicated";
        EXPECT_EQ(links.connections.size(), 1u);
        // The connect made in the setup counts as 1. When the visibility differs, the whole
        // establishment connects the same object again, which makes 2.
        EXPECT_EQ(alive->connects, row.alreadyEstablished ? 1 : 2);
        EXPECT_EQ(monitorStarts, row.alreadyEstablished ? 0 : 1) << "activated only by the whole establishment";
        EXPECT_EQ(hasPrefix(lines, "AirPlay route established. Took "), !row.alreadyEstablished);
        EXPECT_FALSE(connectingInternal(*device));
        ASSERT_TRUE(tearDown(device));
    }
}

TEST_F(Establishment, AGroupedReceiverPausesForAnotherReceiversAirPlay1AttemptOnceAndTheSuccessLineSaysHowLongItTook)
{
    struct Row {
        const char* what;
        bool grouped;
        bool ap1Attempting;
        bool waitsForActivity;
        const char* took;
    };
    // The times add up. A grouped receiver pauses 100 ms; another receiver's running attempt adds
    // 500 ms, which gives 0.6. In the last row activity is seen at 1.0 s and the 100 ms follow,
    // which gives 1.1.
    const Row rows[] = {
        {"no grouped support: no pause", false, true, false, "0.0"},
        {"grouped: 100 ms", true, false, false, "0.1"},
        {"grouped while an AirPlay 1 attempt runs: 600 ms", true, true, false, "0.6"},
        {"grouped, with the activity wait included", true, false, true, "1.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device = RouteReceiver::create(kRouteUID);
        if (row.grouped)
            makeGrouped(*device);
        // The attempt belongs to the other receiver and stays open until the row ends. The call
        // finishes all the same, so the pause is a fixed one and not a wait for that attempt to be
        // over.
        if (row.ap1Attempting)
            manager->beginConnectionAttempt(other);
        ZLLogCapture capture;
        auto call = establish({true, false, row.waitsForActivity, false});
        if (row.waitsForActivity) {
            // Audio from 0.9 s; the poll's look at 1 s sees it.
            world().advance(std::chrono::milliseconds(900));
            updateAudioActivity(*device, true);
        }
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        const auto lines = texts(capture);
        // The line needs both conditions: a running attempt alone does not make an ungrouped
        // receiver wait.
        EXPECT_EQ(has(lines, "Waiting for AP1 connections to be established before establishing route [" + device->description() + "]"),
            row.grouped && row.ap1Attempting);
        EXPECT_TRUE(has(lines, std::string("AirPlay route established. Took ") + row.took + "s [" + device->description() + "]"))
            << ::testing::PrintToString(lines);
        // Ends the attempt so that it does not lengthen the pause in the next row.
        if (row.ap1Attempting)
            manager->finishConnectionAttempt(other);
        updateAudioActivity(*device, false);
        ASSERT_TRUE(tearDown(device));
    }
}

TEST_F(Establishment, AFailedStartTearsTheRouteDownAndBlocksAutomaticConnectionUnlessItWasCancelled)
{
    struct Row {
        const char* what;
        bool cancelled;
        bool blocked;
    };
    const Row rows[] = {
        {"the receiver refused: blocked", false, true},
        {"cancelled: not blocked", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Drops the recorded calls and the held configuration, so that the single delete checked
        // below belongs to this row. The configuration then has to be put back, or there would be
        // no virtual device to remove.
        test.host->forget();
        holdVirtualDevice(true);
        device = RouteReceiver::create(kRouteUID);
        links.connections.clear();
        // A fresh answer keeps the refusal of the first row from reaching the cancelled one.
        links.answer = RouteAnswer {};
        links.answer.after = std::chrono::milliseconds(500);
        links.answer.cancelled = row.cancelled;
        if (!row.cancelled)
            links.answer.error = RLYDeviceConnectionError {RLYDeviceConnectionError::Code::passwordRequired};
        auto call = establish({});
        ASSERT_TRUE(finish(call));
        const auto failure = failureOf(call);
        ASSERT_TRUE(failure);
        EXPECT_EQ(isCancellation(failure), row.cancelled);
        // Both outcomes clear the three progress flags. They differ in the block: a refusal sets
        // it, so later automatic requests without retry are turned away, while a cancellation says
        // nothing about the receiver and leaves it clear.
        EXPECT_EQ(flagsOf(*device), (FlagState {false, false, false, row.blocked}));
        ASSERT_EQ(links.connections.size(), 1u);
        EXPECT_EQ(links.connections[0]->invalidations, 1);
        EXPECT_EQ(manager->registeredConnection(device), nullptr);
        EXPECT_EQ(manager->routeSubscriptionCount(device), 0u);
        EXPECT_EQ(test.host->count("delete " + kRouteUID), 1u) << "the virtual device removed";
    }
    links.answer = RouteAnswer {};
}

TEST_F(Establishment, PlayersArePointedAtAnotherRouteDeviceInTheDaemonsConfiguration)
{
    auto speakers = RouteReceiver::create("Speakers");
    struct Row {
        const char* what;
        bool otherRouteDevice;
        bool daemonHolds;
        bool repointed;
        // 10 is the 1 + 4 + 5 listed below. The volume sync adds 2, so the re-pointed row expects
        // 12.
        size_t subscriptions;
    };
    // The pre-connection volume, four refresh triggers, the five of a running route; and the two of the volume sync.
    const Row rows[] = {
        {"another route device: re-pointed, volume sync", true, true, true, 12},
        {"the receiver's own device: not re-pointed", false, true, false, 10},
        {"no configuration in the daemon: not re-pointed", true, false, false, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // With the configuration forgotten, the third row leaves the host with nothing to update,
        // although the route names another device.
        test.host->forget();
        if (row.daemonHolds)
            holdVirtualDevice(true);
        device = RouteReceiver::create(kRouteUID);
        links.answer = RouteAnswer {};
        // Null stands for the receiver itself, as the log line checked below shows: it then names
        // device as the route device.
        links.answer.routeDevice = row.otherRouteDevice ? speakers : nullptr;
        int handOvers = 0;
        RLYRouteProcessConnectionManager::RouteEventHandlers handlers;
        // Setting sync to true is how the handler asks for the volume sync, and the two extra
        // subscriptions come from that. The handler runs just where the players are re-pointed.
        handlers.volumeHandOver = [&handOvers](std::shared_ptr<HDXDevice>, std::shared_ptr<HDXDevice>, std::shared_ptr<bool> sync) -> Async<void> {
            ++handOvers;
            *sync = true;
            co_return;
        };
        manager->setRouteEventHandlers(handlers);
        ZLLogCapture capture;
        auto call = establish({});
        ASSERT_TRUE(finish(call));
        EXPECT_FALSE(failureOf(call)) << messageOf(failureOf(call));
        EXPECT_EQ(test.host->count("update " + kRouteUID), row.repointed ? 1u : 0u);
        if (row.daemonHolds) {
            // The lock is held for the whole block because players is a reference into the host's
            // own configuration, not a copy.
            std::lock_guard hold(test.host->lock);
            const auto& players = test.host->configs.at(kRouteUID)->players();
            ASSERT_EQ(players.size(), row.repointed ? 1u : 0u);
            if (row.repointed) {
                EXPECT_EQ(players[0].deviceReference().deviceUID(), std::optional<std::string>("Speakers"));
                EXPECT_EQ(players[0].runMode(), HDXRunModeWhenActive);
                EXPECT_EQ(players[0].channelMappings().size(), 2u);
            }
        }
        EXPECT_EQ(handOvers, row.repointed ? 1 : 0);
        EXPECT_EQ(manager->routeSubscriptionCount(device), row.subscriptions);
        EXPECT_TRUE(hasPrefix(texts(capture), "AirPlay route established. Took "));
        EXPECT_TRUE(has(texts(capture), "Route connection returned routeDevice=" + (row.otherRouteDevice ? speakers : device)->description()
                + " routeVolume=1.0 mirrorVolume=1.0 savedVolume=nil [" + device->description() + "]"));
        ASSERT_TRUE(tearDown(device));
        EXPECT_EQ(manager->routeSubscriptionCount(device), 0u);
    }
    // The last handler refers to handOvers, a local of the loop body that no longer exists, so it
    // is replaced before anything can call it again.
    manager->setRouteEventHandlers({});
    links.answer = RouteAnswer {};
}

TEST_F(Establishment, AfterATearDownASessionChangeBringsNoRemovedVirtualDeviceBack)
{
    auto call = establish({});
    ASSERT_TRUE(finish(call));
    ASSERT_FALSE(failureOf(call));
    // Torn down and removed, as the application does when it lets a receiver go.
    auto down = runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
        co_await deactivateAirPlayRoute(d, m);
        co_await deactiveVAD(d, m->activation());
    }, std::shared_ptr<HDXDevice>(device), manager.get());
    ASSERT_TRUE(finish(down));
    EXPECT_EQ(manager->routeSubscriptionCount(device), 0u);
    device->connected = false;   // gone from the system with its virtual device
    // Also empties the list of recorded calls, so the check at the end sees just what happens
    // after the session change.
    test.host->forget();
    platform::appkit::Workspace::shared().postSessionDidResignActive();
    platform::appkit::Workspace::shared().postSessionDidBecomeActive();
    // Moves the clock well past the notification, so that a delayed activation would have time to
    // show up as a host call.
    world().advance(std::chrono::seconds(15));
    EXPECT_TRUE(test.host->callsSoFar().empty()) << "no activation after the route is gone";
}

TEST_F(Establishment, ARefusedRepointingTearsTheRouteDownBeforeItsErrorGoesOn)
{
    auto speakers = RouteReceiver::create("Speakers");
    links.answer.routeDevice = speakers;
    // The text makes the host refuse the update and becomes the message of the error it raises,
    // which is how the test recognises it below.
    test.host->refuseUpdate = "config not valid";
    auto call = establish({});
    ASSERT_TRUE(finish(call));
    EXPECT_EQ(messageOf(failureOf(call)), "config not valid");
    ASSERT_EQ(links.connections.size(), 1u);
    // The route link had already been made when the update was refused, so the failure has to undo
    // it; returning the error alone would leave the service running.
    EXPECT_EQ(links.connections[0]->invalidations, 1) << "no route service left behind";
    EXPECT_FALSE(links.connections[0]->isConnected());
    EXPECT_EQ(manager->registeredConnection(device), nullptr);
    EXPECT_EQ(manager->routeSubscriptionCount(device), 0u);
    // All four flags are clear, the block included. A refused update of the configuration does not
    // stop later automatic connections, unlike a receiver that refuses the start.
    EXPECT_EQ(flagsOf(*device), FlagState {});
    test.host->refuseUpdate.clear();
    links.answer = RouteAnswer {};
}

TEST_F(Establishment, ACallCancelledBeforeItHoldsTheDeviceSaysSoAndLetsGo)
{
    ZLLogCapture capture;
    auto call = establish({});
    call.cancel();   // before the main thread ran any of it
    ASSERT_TRUE(finish(call));
    EXPECT_TRUE(isCancellation(failureOf(call)));
    EXPECT_TRUE(has(texts(capture), "Task cancelled while waiting for connection to " + device->description()));
    EXPECT_EQ(flagsOf(*device), FlagState {});
    EXPECT_EQ(links.connections.size(), 0u);
    // The cancellation is noticed before the virtual device is activated, so neither a monitor nor
    // a link has been started.
    EXPECT_EQ(monitorStarts, 0);
}

TEST_F(Establishment, TheRunningRoutesSubscriptionsSettleStoreAndReportADrop)
{
    int drops = 0;
    manager->setRouteDropped([&drops](RLYRouteProcessConnectionManager&, std::shared_ptr<RLYRouteProcessConnection>,
                                 std::shared_ptr<HDXDevice>) -> Async<void> {
        ++drops;
        co_return;
    });
    // Stored before the call, so that there is a volume to put back once the presence has settled.
    setRlyLastVolume(*device, 0.4);
    auto call = establish({});
    ASSERT_TRUE(finish(call));
    ASSERT_FALSE(failureOf(call)) << messageOf(failureOf(call));
    // Ending the attempt does not clear the establishing flag; that is left to the debounced
    // presence below.
    manager->finishConnectionAttempt(device);
    EXPECT_TRUE(establishingRoute(*device)) << "until the device's presence has been stable a while";

    // The presence, debounced 300 ms: settled, and the stored volume put back.
    device->willChangeValueForKey("isConnected");
    device->didChangeValueForKey("isConnected");
    world().advance(std::chrono::milliseconds(299));
    EXPECT_TRUE(establishingRoute(*device));
    world().advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(establishingRoute(*device));
    // Comparing the whole list also shows that 0.4 was written once and that nothing else was
    // written.
    EXPECT_EQ(device->volumeWrites, std::vector<double> {0.4});

    // A volume change, debounced 300 ms, is stored; so is the volume when the application quits.
    device->willChangeValueForKey("volume");
    // The level is set directly between the two notifications, as if the volume had changed from
    // outside, so it does not pass through the device's recorded writes.
    device->level = 0.7;
    device->didChangeValueForKey("volume");
    world().advance(std::chrono::milliseconds(300));
    EXPECT_EQ(rlyLastVolume(*device), 0.7);
    // This change sends no notification, so the debounced store cannot pick it up. The 0.3 read
    // below must come from the quit notification, and it is there without the clock moving.
    device->level = 0.3;
    platform::observation::NotificationCenter::defaultCenter().post("NSApplicationWillTerminateNotification");
    EXPECT_EQ(rlyLastVolume(*device), 0.3);

    // The route service ends on its own: a drop for the reconnect.
    links.connections[0]->serviceEnds(int32_t(RLYRouteServiceExitCode::deviceDisconnected));
    // The drop handler is a coroutine, so queued work has to run before the count can be read.
    world().runUntilIdle();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(links.connections[0]->lastDisconnectExitCode(), int32_t(RLYRouteServiceExitCode::deviceDisconnected));
}

// RLYRouteRecoveryTests: the routes across sleep and wake, daemon status changes and HAL restarts, on the virtual clock over a scripted daemon status and establishment.
#include "RLYRouteProcessConnectionManager.h"

#include <gtest/gtest.h>

#include "RouteTestWorld.h"

#include "RLYNetworkDevice.h"
#include "RLYRouteMessages.h"

#include "HDXError.h"
#include "KSAudiodClient.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/AppKit/Workspace.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Observation/NotificationCenter.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace route_test;
using namespace platform::concurrency;
using namespace std::chrono_literals;

namespace {

// One call of the scripted establishment: the route's device and the flags the manager passed with
// it, which the wake test compares.
struct Asked {
    std::shared_ptr<HDXDevice> device;
    platform::dispatch::Duration at {};
    bool userDriven = true;
    bool visible = true;
    bool waitForActivity = false;
    bool allowAutomaticRetry = false;
};

// Puts the manager under the control of plain fields: its daemon status, default output and
// establishment are lambdas over them, so a test scripts an event by changing a field and then
// posting a notification. Delays pass by advancing the virtual clock, not in real time.
class Recovery : public ::testing::Test, protected RouteTestWorld {
public:
    Recovery()
    {
        ZLSetLog(ZLLogLevelDebug);
        holdVirtualDevice(true);
        began = world().now();
        // The sources read the fields at each call, so a change is seen the next time the manager
        // asks, not before. While daemonUp is false the process source answers -1, the same value
        // the manager shows when no reconnection is scheduled.
        manager->setRecoverySources({
            [this] { return daemonUp; },
            [this] { return daemonUp ? daemonProcess : -1; },
            [this] { return defaultOutput; },
        });
        // Replaces the manager's own establishment. It is a coroutine that reaches the fixture
        // through the closure's captured this, so the stored closure has to live until a running
        // call has ended.
        manager->setEstablishRoute([this](RLYRouteProcessConnectionManager& m, std::shared_ptr<HDXDevice> d, bool userDriven,
                                       bool visible, bool waitForActivity, bool allowAutomaticRetry) -> Async<void> {
            // Recorded before the refusal, so asked counts refused attempts too; the refused row
            // of the wake test relies on that.
            asked.push_back({d, world().now() - began, userDriven, visible, waitForActivity, allowAutomaticRetry});
            if (refuse)
                throw RLYRouteError(hdx_errorWithString("route service refused"));
            auto connection = m.connection(d);
            (void)co_await connection->connect();
        });
    }
    // The 5 s let work that a test left pending run out before its routes are torn down; the
    // daemon restart test, for one, ends with a reconnection still scheduled. The check is an
    // EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
    // destructor.
    ~Recovery() override
    {
        world().advance(5s);
        for (const auto& made : {first, second})
            EXPECT_TRUE(tearDown(made));
    }

    std::shared_ptr<RouteReceiver> first = RouteReceiver::create(kRouteUID);
    std::shared_ptr<RouteReceiver> second = RouteReceiver::create(kRouteUID + "-second");
    bool daemonUp = true;
    int32_t daemonProcess = 100;
    AudioObjectID defaultOutput = 42;
    bool refuse = false;
    platform::dispatch::TimePoint began {};
    std::vector<Asked> asked;

    // Registers the device's route as up, as an establishment leaves it.
    std::shared_ptr<ScriptedRouteConnection> connected(const std::shared_ptr<RouteReceiver>& device)
    {
        // The cast below is unchecked: it relies on the test world's manager making
        // ScriptedRouteConnection objects. Tests keep the returned pointer to count invalidations
        // even after the manager has replaced the connection.
        auto connection = manager->connection(device);
        EXPECT_TRUE(connectNow(connection));
        return std::static_pointer_cast<ScriptedRouteConnection>(connection);
    }
    void statusChanged()
    {
        // Running until idle lets the observers act but leaves the clock alone. The test that
        // finds nothing at 999 ms and a reconnection 1 ms later depends on that.
        platform::observation::NotificationCenter::defaultCenter().post(std::string(KSAudiodStatusDidChangeNotification));
        world().runUntilIdle();
    }
    size_t askedFor(const std::shared_ptr<HDXDevice>& device) const
    {
        return size_t(std::count_if(asked.begin(), asked.end(), [&](const Asked& a) { return a.device == device; }));
    }
};

} // namespace

// Each route is given a 1 s stop, which makes the order visible: the first invalidation is counted
// at 0 s, the second at 1 s when the first has ended. With both started together the count at 500
// ms would be 2.
TEST_F(Recovery, SleepInvalidatesEveryRouteOneAfterTheOtherAndKeepsTheRegistrations)
{
    {
        ZLLogCapture capture;
        platform::appkit::Workspace::shared().postWillSleep();
        world().runUntilIdle();
        EXPECT_EQ(linesStartingWith(logLines(capture), "Terminating active route processes for sleep"), 1u) << "also with no route";
    }
    auto one = connected(first);
    auto two = connected(second);
    one->stopTakes = 1s;
    two->stopTakes = 1s;
    platform::appkit::Workspace::shared().postWillSleep();
    world().advance(500ms);
    EXPECT_EQ(one->invalidations + two->invalidations, 1) << "the second waits for the first";
    world().advance(1s);
    EXPECT_EQ(one->invalidations, 1);
    EXPECT_EQ(two->invalidations, 1);
    EXPECT_EQ(manager->registeredConnection(first), one) << "found again at wake";
    EXPECT_EQ(manager->registeredConnection(second), two);
    EXPECT_TRUE(asked.empty());
}

TEST_F(Recovery, SleepingUnderARunningRouteStartsItsDropReconnection)
{
    manager->setEstablishRoute(nullptr);   // the real one, with the running route's subscriptions
    manager->setReachability([](const HDXDevice&) { return true; });
    std::vector<std::shared_ptr<HDXDevice>> drops;
    // The drop handler just notes the device, so the test ends where a reconnection would begin.
    manager->setRouteDropped([&drops](RLYRouteProcessConnectionManager&, std::shared_ptr<RLYRouteProcessConnection>,
                                 std::shared_ptr<HDXDevice> device) -> Async<void> {
        drops.push_back(device);
        co_return;
    });
    // The lambda captures nothing and takes the manager and the device as parameters: a coroutine
    // keeps copies of its parameters in its own frame, while captures would stay in the lambda
    // object.
    auto up = runTask([](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d) -> Async<void> {
        co_await m->establishRoute(d, true, false, false, false);
    }, manager.get(), std::shared_ptr<HDXDevice>(first));
    ASSERT_TRUE(finish(up));
    ASSERT_FALSE(failureOf(up)) << messageOf(failureOf(up));
    manager->finishConnectionAttempt(first);
    platform::appkit::Workspace::shared().postWillSleep();
    world().runUntilIdle();
    EXPECT_EQ(drops, std::vector<std::shared_ptr<HDXDevice>> {first});
}

// Each route needs 1 s to establish again, so the 1.1 s bound separates two ways of working: side
// by side two routes end at about 1 s, one after the other at 2 s at the earliest. The rows share
// one manager, hence the clearing at the start and the tear-down at the end of each.
TEST_F(Recovery, AWakeTearsDownAndEstablishesEveryRouteAgainAtOnce)
{
    struct Row {
        const char* what;
        int routes;
        bool sleepFirst;
        bool refused;
    };
    const Row rows[] = {
        {"a wake with no route starts nothing", 0, false, false},
        {"sleep quickly followed by wake", 2, true, false},
        {"a wake alone", 2, false, false},
        {"a refused re-establishment: removed, an error line", 1, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        asked.clear();
        test.host->forget();
        holdVirtualDevice(true);
        std::vector<std::shared_ptr<ScriptedRouteConnection>> before;
        for (int index = 0; index < row.routes; ++index)
            before.push_back(connected(index ? second : first));
        links.answer.after = 1s;   // each re-establishment takes a second
        refuse = row.refused;
        ZLLogCapture capture;
        const auto start = world().now();
        began = start;
        // The queue is not run between the two notifications, so the wake arrives while the
        // sleep's work is unfinished.
        if (row.sleepFirst)
            platform::appkit::Workspace::shared().postWillSleep();
        platform::appkit::Workspace::shared().postDidWake();
        world().advanceUntil([&] { return manager->sleepWakeTask() && manager->sleepWakeTask()->isFinished(); }, 10s);
        const auto texts = logLines(capture);
        EXPECT_EQ(asked.size(), size_t(row.routes));
        EXPECT_LE(world().now() - start, 1s + 100ms) << "concurrently, not one after the other";
        // With two routes and a sleep before the wake the total is 2 or 3: one tear-down for each,
        // and perhaps the one the sleep had begun.
        int invalidations = 0;
        for (const auto& previous : before) {
            EXPECT_GE(previous->invalidations, 1) << "torn down";
            invalidations += previous->invalidations;
        }
        // The cancelled sleep stops at its first suspension: at most one more.
        EXPECT_LE(invalidations, row.routes + (row.sleepFirst ? 1 : 0));
        for (const Asked& a : asked) {
            EXPECT_FALSE(a.userDriven);
            EXPECT_FALSE(a.visible);
            EXPECT_TRUE(a.waitForActivity);
            EXPECT_TRUE(a.allowAutomaticRetry);
            EXPECT_EQ(linesStartingWith(texts, "re-establish route process for " + a.device->description() + " after wake"), 1u);
            if (!row.refused) {
                auto again = manager->registeredConnection(a.device);
                ASSERT_TRUE(again);
                EXPECT_NE(again, std::static_pointer_cast<RLYRouteProcessConnection>(before[0]));
                EXPECT_TRUE(again->isConnected());
            }
        }
        EXPECT_EQ(linesStartingWith(texts, "Failed to re-establish route process for " + first->description() + " after wake: route service refused"),
            row.refused ? 1u : 0u);
        EXPECT_EQ(test.host->count("delete " + kRouteUID), row.refused ? 1u : 0u);
        EXPECT_EQ(linesStartingWith(texts, "Persisting device volume"), 0u) << "a wake carries no volume";
        for (const auto& made : {first, second})
            ASSERT_TRUE(tearDown(made));
        links.answer = RouteAnswer {};
    }
}

// Follows one reconnection over two routes that differ in where their volume comes from: the first
// has 0.3 stored and plays at 0.8, so 0.3 is restored; the second has nothing stored, so its
// current 0.6 is stored and written back.
TEST_F(Recovery, ADaemonRestartReconnectsEveryRouteWithItsVolumeCarriedOver)
{
    setRlyLastVolume(*first, 0.3);
    first->level = 0.8;
    second->level = 0.6;   // no stored volume: its current one is kept and put back
    auto one = connected(first);
    auto two = connected(second);
    ZLLogCapture capture;
    daemonProcess = 200;
    statusChanged();
    const uint64_t generation = manager->reconnectionGeneration();
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), 200);
    statusChanged();   // the same daemon again: already pending
    EXPECT_EQ(manager->reconnectionGeneration(), generation);
    // 999 ms and then 1 ms pin the wait to exactly one second.
    world().advance(999ms);
    EXPECT_TRUE(asked.empty()) << "a second first";
    world().advance(1ms);
    world().advanceUntil([&] { return !manager->reconnectionPending(); }, 5s);
    const auto texts = logLines(capture);
    EXPECT_EQ(linesStartingWith(texts, "Reconnecting active routes following KSAudiodStatusDidChange"), 1u);
    EXPECT_EQ(askedFor(first), 1u);
    EXPECT_EQ(askedFor(second), 1u);
    // Invalidated while its subscriptions are there, then by the tear-down.
    EXPECT_EQ(one->invalidations, 2);
    EXPECT_EQ(two->invalidations, 2);
    EXPECT_EQ(linesStartingWith(texts, "Persisting device volume for reconnection 0.3"), 1u);
    EXPECT_EQ(linesStartingWith(texts, "Persisting device volume for reconnection 0.6"), 1u);
    EXPECT_EQ(rlyLastVolume(*second), 0.6);
    EXPECT_EQ(linesStartingWith(texts, "Restoring device volume after reconnection current: 0.8 restored: 0.3"), 1u);
    EXPECT_EQ(first->volumeWrites, std::vector<double> {0.3});
    EXPECT_EQ(second->volumeWrites, std::vector<double> {0.6});
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), -1);

    // Once it ended, the same daemon process schedules again.
    statusChanged();
    EXPECT_TRUE(manager->reconnectionPending());
    EXPECT_GT(manager->reconnectionGeneration(), generation);
}

// Shows that the volume does not depend on success: with nothing stored, the current 0.45 is kept
// before the attempt and written back after the refusal, though the level is still 0.45 by then.
TEST_F(Recovery, AFailedReconnectionStillPutsTheVolumeBack)
{
    first->level = 0.45;
    (void)connected(first);
    refuse = true;
    ZLLogCapture capture;
    statusChanged();
    world().advanceUntil([&] { return !manager->reconnectionPending(); }, 5s);
    const auto texts = logLines(capture);
    EXPECT_EQ(linesStartingWith(texts, "Reconnecting active route for " + first->description() + " failed with error: route service refused"), 1u);
    EXPECT_EQ(linesStartingWith(texts, "Restoring device volume after reconnection current: 0.45 restored: 0.45"), 1u);
    EXPECT_EQ(first->volumeWrites, std::vector<double> {0.45});
    EXPECT_EQ(test.host->count("delete " + kRouteUID), 1u) << "the virtual device removed";
    EXPECT_FALSE(manager->isAttempting(first));
}

// Each row acts 500 ms into the first second of a reconnection scheduled for process 200, before a
// route is touched, and then states what is left at once and what has happened 5 s later.
TEST_F(Recovery, WhatStopsOrSupersedesAPendingReconnection)
{
    struct Row {
        const char* what;
        void (*then)(Recovery&);
        int32_t reconnectedFor;   // 0: nothing reconnected
        bool pendingAfter;
    };
    const Row rows[] = {
        {"a new daemon process supersedes with a higher generation",
            [](Recovery& r) {
                r.daemonProcess = 300;
                r.statusChanged();
            },
            300, false},
        {"the daemon goes away: abandoned, no route touched",
            [](Recovery& r) {
                r.daemonUp = false;
                r.statusChanged();
            },
            0, false},
        {"a wake: abandoned, the wake re-establishes instead",
            [](Recovery&) { platform::appkit::Workspace::shared().postDidWake(); }, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        asked.clear();
        daemonUp = true;
        daemonProcess = 200;
        auto one = connected(first);
        ZLLogCapture capture;
        statusChanged();
        const uint64_t generation = manager->reconnectionGeneration();
        world().advance(500ms);
        row.then(*this);
        world().runUntilIdle();
        // The generation rises for an abandoned reconnection as well as for a superseded one, so a
        // number noted earlier no longer matches in either case.
        EXPECT_GT(manager->reconnectionGeneration(), generation);
        if (row.reconnectedFor) {
            EXPECT_EQ(manager->reconnectionAudiodProcessID(), row.reconnectedFor);
            EXPECT_TRUE(manager->reconnectionPending());
        } else {
            EXPECT_EQ(manager->reconnectionAudiodProcessID(), -1);
            EXPECT_FALSE(manager->reconnectionPending());
        }
        world().advance(5s);
        const auto texts = logLines(capture);
        EXPECT_EQ(linesStartingWith(texts, "Reconnecting active routes following KSAudiodStatusDidChange"), row.reconnectedFor ? 1u : 0u);
        EXPECT_EQ(linesStartingWith(texts, "Persisting device volume"), row.reconnectedFor ? 1u : 0u);
        // The condition groups as reconnected or wake, then 1 or 0. The wake row is recognised by
        // its text, so that text has to go on beginning with "a wake", and no other row may begin
        // so. In that row the one request comes from the wake, not from the reconnection.
        EXPECT_EQ(asked.size(), row.reconnectedFor || std::string(row.what).starts_with("a wake") ? 1u : 0u);
        EXPECT_EQ(manager->reconnectionPending(), row.pendingAfter);
        EXPECT_EQ(manager->reconnectionAudiodProcessID(), -1);
        ASSERT_TRUE(tearDown(first));
    }
}

// An outdated task's cleanup is met twice here: once with the old task still in its first second,
// and once with the old task already establishing a route again.
TEST_F(Recovery, ASupersededReconnectionNeverClearsItsSuccessorsFields)
{
    (void)connected(first);
    daemonProcess = 200;
    statusChanged();
    // The successor for another daemon process, while the first is asleep in its first second.
    daemonProcess = 300;
    statusChanged();
    const uint64_t successor = manager->reconnectionGeneration();
    auto pending = manager->reconnectionTask();
    ASSERT_TRUE(pending);
    // The superseded task wakes cancelled and cleans up first; the successor's fields stay.
    world().runUntilIdle();
    EXPECT_EQ(manager->reconnectionGeneration(), successor);
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), 300);
    ASSERT_TRUE(manager->reconnectionTask());
    EXPECT_TRUE(*manager->reconnectionTask() == *pending);
    // A successor that outlives a superseded one still past its checks: a third schedule
    // lands while the second is already reconnecting its route.
    links.answer.after = 2s;
    // The second task's wait is over at 1 s and its establishment takes 2 s, so at 1.5 s it is in
    // the middle of its route work when process 400 appears.
    world().advance(1s + 500ms);
    ASSERT_EQ(asked.size(), 1u) << "the second reconnects";
    daemonProcess = 400;
    statusChanged();
    const uint64_t third = manager->reconnectionGeneration();
    world().advance(1s);   // the second ends its route work and cleans up: not its fields any more
    EXPECT_EQ(manager->reconnectionGeneration(), third);
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), 400);
    EXPECT_TRUE(manager->reconnectionPending());
    world().advanceUntil([&] { return !manager->reconnectionPending(); }, 10s);
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), -1);
    links.answer = RouteAnswer {};
}

TEST_F(Recovery, TheReconnectionWaitsForTheDaemonASecondAtATime)
{
    (void)connected(first);
    daemonUp = false;
    ZLLogCapture capture;
    manager->scheduleReconnection();   // as a HAL restart does, whatever the daemon says
    // Three seconds give two lines: one second goes to the wait before a reconnection starts, and
    // the lines follow a second apart.
    world().advance(3s);
    EXPECT_EQ(linesStartingWith(logLines(capture), "Awaiting client availability after KSAudiodStatusDidChange"), 2u);
    EXPECT_TRUE(asked.empty());
    // Back, but as another process than the one scheduled for: it stops untouched.
    daemonUp = true;
    // The source answered -1 while the daemon was down, so 999 cannot match the process known at
    // the time of scheduling.
    daemonProcess = 999;
    world().advance(2s);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(manager->reconnectionPending());
}

// No route is connected, so just the scheduling is observed: the pending flag, and a generation
// that goes up by exactly one or stays as it was.
TEST_F(Recovery, AHALRestartSchedulesOnlyWhileThereIsADefaultOutput)
{
    struct Row {
        const char* what;
        // 0 is Core Audio's unknown object, here the answer for no default output.
        AudioObjectID defaultOutput;
        bool scheduled;
    };
    const Row rows[] = {
        {"no default output: nothing", 0, false},
        {"a default output: a reconnection", 42, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        defaultOutput = row.defaultOutput;
        const uint64_t generation = manager->reconnectionGeneration();
        platform::coreaudio::HAL::current()->restartService();
        world().runUntilIdle();
        EXPECT_EQ(manager->reconnectionPending(), row.scheduled);
        EXPECT_EQ(manager->reconnectionGeneration(), generation + (row.scheduled ? 1 : 0));
        world().advance(3s);
    }
}

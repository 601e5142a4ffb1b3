// RLYRouteEventHandlersTests: the volume hand-over and sync, the pre-connection store, the reconnection after a drop and the re-arm of an unreachable receiver, on the virtual clock over a scripted establishment.
#include "RLYRouteEventHandlers.h"

#include <gtest/gtest.h>

#include "RouteTestWorld.h"

#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"
#include "RLYRouteMessages.h"

#include "HDXError.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Sleep.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace route_test;
using namespace platform::concurrency;

namespace {

// What the scripted establishment was asked, and when.
struct Asked {
    // Offset from the row's start on the virtual clock; the handler computes it as now minus
    // `began`.
    platform::dispatch::Duration at {};
    // The flags stand in the order of the handler's own parameters, because push_back fills this
    // aggregate by position; reordering one side mixes the flags without a compile error.
    bool userDriven = true;
    bool visible = true;
    bool waitForActivity = false;
    bool allowAutomaticRetry = false;
    // Read inside the handler, so it tells whether the attempt was registered before the
    // establishment began, which a check after the task could no longer see.
    bool attempting = false;
};

// Chooses how the scripted establishment finishes: by returning, by throwing CancellationError or
// by throwing RLYRouteError.
enum class Ends { Succeeds, Cancelled, Fails };

// Replaces the manager's reachability test and its route establishment with scripted coroutines. A
// test sets `reachableAgain` and `ends`, starts a handler, runs the virtual clock, then reads
// `asked`, `confirmations` and the captured log.
class RouteEvents : public ::testing::Test, protected RouteTestWorld {
protected:
    RouteEvents()
    {
        // Several tests count log lines, so the debug level is switched on before the first
        // manager is made.
        ZLSetLog(ZLLogLevelDebug);
        remake();
    }
    // EXPECT rather than ASSERT, since a fatal assertion returns from the function and GoogleTest
    // does not allow that in a destructor.
    ~RouteEvents() override { EXPECT_TRUE(tearDown(device)); }

    // A manager of its own for each row: no attempt time of an earlier row carries over.
    void remake()
    {
        manager = std::make_unique<RLYRouteProcessConnectionManager>(environment);
        // The time base, the list and the counter start again with the manager, so a row that
        // expects one request counts its own alone.
        began = world().now();
        asked.clear();
        confirmations = 0;
        holdVirtualDevice(true);
        // Both scripted coroutines capture `this` and read `reachableAgain` and `ends` when they
        // run, so a row may set these after remake().
        manager->setConfirmReachable([this](std::shared_ptr<HDXDevice>) -> Async<bool> {
            ++confirmations;
            co_return reachableAgain;
        });
        manager->setEstablishRoute([this](RLYRouteProcessConnectionManager& m, std::shared_ptr<HDXDevice> d, bool userDriven,
                                       bool visible, bool waitForActivity, bool allowAutomaticRetry) -> Async<void> {
            // Recorded before the outcome is decided, so a cancelled or failing establishment
            // still shows up in `asked`.
            asked.push_back({world().now() - began, userDriven, visible, waitForActivity, allowAutomaticRetry, m.isAttempting(d)});
            if (ends == Ends::Cancelled)
                throw CancellationError();
            if (ends == Ends::Fails)
                throw RLYRouteError(hdx_errorWithString("route service refused"));
            co_return;
        });
    }

    std::shared_ptr<RouteReceiver> device = RouteReceiver::create(kRouteUID);
    // Has a UID of its own and plays the receiver whose connection attempt competes with `device`.
    std::shared_ptr<RouteReceiver> other = RouteReceiver::create(kRouteUID + "-other");
    platform::dispatch::TimePoint began {};
    std::vector<Asked> asked;
    Ends ends = Ends::Succeeds;
    bool reachableAgain = true;
    int confirmations = 0;

    std::string about() const { return " [" + device->description() + "]"; }
};

} // namespace

// Walks the whole hand-over in virtual time: one write at 0 s, one at every 0.4 s up to step 49 at
// 19.6 s, and the sync flag at 20 s.
TEST_F(RouteEvents, TheHandOverGivesTheVolumeFiftyTimesThenTurnsTheSyncOn)
{
    struct Row {
        const char* what;
        bool hasVolume;
        double base;
    };
    const Row rows[] = {
        {"a device with volume control hands over its volume", true, 0.6},
        {"a device without volume control hands over 1.0", false, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device->setHasVolume(row.hasVolume);
        // Both rows set the same 0.6, so the 1.0 expected in the second comes from the missing
        // volume control and not from the level.
        device->level = 0.6;
        // New speakers for each row, so the write list starts empty; their level of 0.2 matches
        // neither base.
        auto speakers = RouteReceiver::create("Speakers");
        speakers->level = 0.2;
        auto sync = std::make_shared<bool>(false);
        auto handOver = runTask(&handOverRouteVolume, std::shared_ptr<HDXDevice>(device), std::shared_ptr<HDXDevice>(speakers), sync);
        world().runUntilIdle();
        ASSERT_EQ(speakers->volumeWrites, std::vector<double> {row.base}) << "the base at once";
        for (int step = 1; step < 50; ++step) {
            // Stopping 1 ms short of the 400 ms pause pins the write to its moment: a shorter
            // pause fails here, a longer one after the next millisecond.
            world().advance(std::chrono::milliseconds(399));
            ASSERT_EQ(speakers->volumeWrites.size(), size_t(step)) << "not before 0.4 s, step " << step;
            world().advance(std::chrono::milliseconds(1));
            ASSERT_EQ(speakers->volumeWrites.size(), size_t(step + 1));
            // Odd steps write the base plus 0.01 and even ones the base again: from 0.6 the
            // speakers get 0.6, 0.61, 0.6, 0.61 and so on, so neighbouring writes differ.
            EXPECT_DOUBLE_EQ(speakers->volumeWrites.back(), row.base + (step % 2 ? 0.01 : 0.0)) << "step " << step;
            EXPECT_FALSE(*sync);
        }
        world().advance(std::chrono::milliseconds(400));
        EXPECT_TRUE(*sync) << "on at the fiftieth step, 20 s in";
        EXPECT_EQ(speakers->volumeWrites.size(), 50u) << "the fiftieth step sets nothing";
        EXPECT_TRUE(handOver.isFinished());
    }
    device->setHasVolume(false);
}

// Tests both directions on either side of the threshold, with 0.005 and 0.02, then with the flag
// off. The 0.2 of the last two rows is far over the threshold, so there the flag alone holds the
// copy back.
TEST_F(RouteEvents, TheSyncCopiesAHundredthOrMoreEitherWayOnlyOnceOn)
{
    struct Row {
        const char* what;
        bool syncOn;
        bool towardsRoute;   // the device's volume changed, else the route device's
        double change;
        bool copied;
    };
    const Row rows[] = {
        {"to the route device: 0.005 is not copied", true, true, 0.005, false},
        {"to the route device: 0.02 is copied", true, true, 0.02, true},
        {"to the device: 0.005 is not copied", true, false, 0.005, false},
        {"to the device: 0.02 is copied", true, false, 0.02, true},
        {"before the hand-over ends nothing is copied", false, true, 0.2, false},
        {"before the hand-over ends nothing comes back", false, false, 0.2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto mirror = RouteReceiver::create("Mirror");
        mirror->setHasVolume(true);
        auto speakers = RouteReceiver::create("Speakers");
        mirror->level = 0.5;
        // Both sides start equal and the next statement moves one of them, so a change of 0.02
        // leaves 0.52 against 0.5.
        speakers->level = 0.5;
        (row.towardsRoute ? mirror : speakers)->level = 0.5 + row.change;
        auto sync = std::make_shared<bool>(row.syncOn);
        if (row.towardsRoute)
            syncRouteVolume(mirror, speakers, sync);
        else
            syncDeviceVolume(mirror, speakers, sync);
        const auto& written = (row.towardsRoute ? speakers : mirror)->volumeWrites;
        // Exact comparison: the copy must be the other side's level itself, 0.52 for a change of
        // 0.02, written once.
        EXPECT_EQ(written, row.copied ? std::vector<double> {0.5 + row.change} : std::vector<double> {});
    }
}

// The last three rows each break one of the conditions that the first one meets, and each must
// leave the stored volume empty.
TEST_F(RouteEvents, TheVolumeBeforeConnectionIsStoredOnlyForAListedDeviceWithNoRouteComing)
{
    struct Row {
        const char* what;
        bool listed;
        bool connected;
        bool establishing;
        bool stored;
    };
    const Row rows[] = {
        {"listed, not connected, not establishing: stored", true, false, false, true},
        {"while establishing: nothing", true, false, true, false},
        {"route connected: nothing", true, true, false, false},
        {"not listed: nothing", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto connection = manager->connection(device);
        if (row.connected) {
            ASSERT_TRUE(connectNow(connection));
        }
        // `device` is shared by the rows, so the 0.35 stored in the first would otherwise still be
        // there in rows that expect nothing.
        setRlyLastVolume(*device, std::nullopt);
        device->connected = row.listed;
        setEstablishingRoute(*device, row.establishing);
        device->level = 0.35;
        ZLLogCapture capture;
        storeVolumeBeforeConnection(*manager, device, connection);
        EXPECT_EQ(rlyLastVolume(*device), row.stored ? std::optional<double>(0.35) : std::nullopt);
        EXPECT_EQ(linesStartingWith(logLines(capture), "Storing last volume before connection:0.35" + about()), row.stored ? 1u : 0u);
        device->connected = true;
        ASSERT_TRUE(tearDown(device));
    }
}

// Checks how the cause of a drop picks the delay. A renderer failure, or an AirPlay 1 attempt that
// is running or ended 2 s ago, reconnects at 0 s; an attempt 4 s old no longer counts, so that row
// waits 2 s and then for silence.
TEST_F(RouteEvents, ADropComesBackAtOnceOrAfterSilenceByItsCause)
{
    using namespace std::chrono_literals;
    struct Row {
        const char* what;
        std::optional<int32_t> exitCode;
        int ap1;   // another non-grouped receiver: 0 none, 1 attempting, else its attempt ended this many seconds ago
        platform::dispatch::Duration at;
        bool waitedForSilence;
        const char* cause;
    };
    const Row rows[] = {
        {"renderer failure: at once", int32_t(RLYRouteServiceExitCode::rendererFailed), 0, 0s, false,
            "AirPlay route process failed in renderer; restarting child process"},
        {"an AirPlay 1 attempt running: at once", int32_t(RLYRouteServiceExitCode::deviceDisconnected), 1, 0s, false,
            "AirPlay route disconnected due to an AP1 connection"},
        {"an AirPlay 1 attempt 2 s ago: at once", std::nullopt, 2, 0s, false, "AirPlay route disconnected due to an AP1 connection"},
        {"an AirPlay 1 attempt 4 s ago: 2 s, then silence", std::nullopt, 4, 2s, true,
            "AirPlay route disconnected due to external activity. Waiting for silence to reconnect"},
        {"anything else: 2 s, then silence", int32_t(RLYRouteServiceExitCode::deviceDisconnected), 0, 2s, true,
            "AirPlay route disconnected due to external activity. Waiting for silence to reconnect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        remake();
        // An attempt begun and finished for the other receiver leaves its time in the manager, and
        // advancing by `ap1` seconds gives that time its age. With 1 the attempt is left open.
        if (row.ap1 >= 1) {
            manager->beginConnectionAttempt(other);
            if (row.ap1 > 1) {
                manager->finishConnectionAttempt(other);
                world().advance(std::chrono::seconds(row.ap1));
            }
        }
        auto connection = manager->connection(device);
        auto scriptedLink = std::static_pointer_cast<ScriptedRouteConnection>(connection);
        ASSERT_TRUE(connectNow(connection));
        // The exit code has to be on the connection before the handler starts, as it is what tells
        // a renderer failure from other drops.
        if (row.exitCode)
            scriptedLink->serviceEnds(*row.exitCode);
        // The set-up above may have moved the clock, so zero is set again right before the drop is
        // handled.
        began = world().now();
        ZLLogCapture capture;
        auto reconnect = runTask(&reconnectAfterRouteDrop, std::ref(*manager), connection, std::shared_ptr<HDXDevice>(device));
        ASSERT_TRUE(finish(reconnect));
        const auto texts = logLines(capture);
        EXPECT_EQ(confirmations, 1);
        ASSERT_EQ(asked.size(), 1u);
        // Exact equality: in the waiting rows the attempt starts at 2 s sharp, so a receiver that
        // is already silent adds nothing to the delay.
        EXPECT_EQ(asked[0].at, row.at);
        EXPECT_EQ(asked[0].waitForActivity, row.waitedForSilence);
        EXPECT_FALSE(asked[0].userDriven);
        EXPECT_FALSE(asked[0].visible);
        EXPECT_TRUE(asked[0].allowAutomaticRetry);
        EXPECT_TRUE(asked[0].attempting) << "registered before establishing";
        EXPECT_FALSE(manager->isAttempting(device)) << "and finished after";
        EXPECT_EQ(linesStartingWith(texts, std::string(row.cause) + about()), 1u);
        EXPECT_EQ(linesStartingWith(texts, "Reconnecting AirPlay route" + about()), 1u);
        // The silence wait logs this line itself, so the count shows whether the wait ran,
        // independently of the flag passed to the establishment.
        EXPECT_EQ(linesStartingWith(texts, std::string(device->description()) + " waiting for activity... waitForSilence:true"),
            row.waitedForSilence ? 1u : 0u);
        if (row.ap1 == 1)
            manager->finishConnectionAttempt(other);
        ASSERT_TRUE(tearDown(device));
    }
}

// Follows the reconnection to the points where it can stop: the reachability test, the silence
// wait and the establishment. A failed silence wait is the one case that leaves the virtual device
// in place.
TEST_F(RouteEvents, HowAReconnectionEndsWhenItCannotComeBack)
{
    struct Row {
        const char* what;
        bool reachable;
        bool listed;   // the silence wait says "Not connected" for a device the system does not list
        Ends ends;
        bool established;
        bool removed;
        const char* errorLine;   // empty: none
    };
    const Row rows[] = {
        {"fails the reachability test: torn down, removed, no retry", false, true, Ends::Succeeds, false, true, ""},
        {"the silence wait fails: an error line, no attempt", true, false, Ends::Succeeds, false, false, ": Not connected"},
        {"the establishment is cancelled: removed, no error line", true, true, Ends::Cancelled, true, true, ""},
        {"the establishment fails: removed and an error line", true, true, Ends::Fails, true, true, ": route service refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        remake();
        reachableAgain = row.reachable;
        ends = row.ends;
        auto connection = manager->connection(device);
        ASSERT_TRUE(connectNow(connection));
        // Taken off the list after connecting, so it is the silence wait that meets the missing
        // device. No exit code is scripted, so the handler takes the waiting path.
        device->connected = row.listed;
        ZLLogCapture capture;
        auto reconnect = runTask(&reconnectAfterRouteDrop, std::ref(*manager), connection, std::shared_ptr<HDXDevice>(device));
        ASSERT_TRUE(finish(reconnect));
        const auto texts = logLines(capture);
        EXPECT_EQ(asked.size(), row.established ? 1u : 0u);
        EXPECT_EQ(test.host->count("delete " + kRouteUID), row.removed ? 1u : 0u);
        EXPECT_FALSE(manager->isAttempting(device));
        EXPECT_FALSE(connecting(*device));
        EXPECT_EQ(linesStartingWith(texts, "AirPlay route failed reachability test. Bailing out of automatic reconnection" + about()),
            row.reachable ? 0u : 1u);
        // The failed reachability test gives up the connection as well as the virtual device; the
        // local pointer keeps the object alive so that its invalidations can still be counted.
        if (!row.reachable) {
            EXPECT_EQ(manager->registeredConnection(device), nullptr) << "torn down";
            EXPECT_EQ(std::static_pointer_cast<ScriptedRouteConnection>(connection)->invalidations, 1);
        }
        // The prefix is counted first, so a row without an error line rejects any reason; the
        // second check then pins the reason.
        const std::string failed = "Failed to reconnect AirPlay route" + about();
        EXPECT_EQ(linesStartingWith(texts, failed), *row.errorLine ? 1u : 0u);
        if (*row.errorLine) {
            EXPECT_EQ(linesStartingWith(texts, failed + row.errorLine), 1u);
        }
        device->connected = true;
        ASSERT_TRUE(tearDown(device));
        // The host's record spans the rows, so it is emptied last, or this row's deletion would
        // count in the next.
        test.host->forget();
    }
}

TEST_F(RouteEvents, AnUnreachableReceiverIsTornDownRemovedAndArmedAgainVisibleAsItIsDefault)
{
    struct Row {
        const char* what;
        bool isDefault;
        Ends ends;
        // A cancellation is logged here too, whereas reconnectAfterRouteDrop() ends without an
        // error line on one.
        bool errorLine;
    };
    const Row rows[] = {
        {"the default output: armed visible", true, Ends::Succeeds, false},
        {"not the default: armed hidden", false, Ends::Succeeds, false},
        {"a cancelled re-arm still says so", false, Ends::Cancelled, true},
        {"a failed re-arm says so", true, Ends::Fails, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        remake();
        ends = row.ends;
        auto connection = manager->connection(device);
        ASSERT_TRUE(connectNow(connection));
        // Starts as the opposite of the row's value, so a handler that reads the default output
        // too early passes the wrong visibility and fails the row.
        device->isDefaultOutput = !row.isDefault;
        ZLLogCapture capture;
        handleDeviceUnreachable(*manager, device);
        // What counts is the default at the moment of the new attempt, after the tear-down.
        device->isDefaultOutput = row.isDefault;
        // Both halves are needed: before the attempt starts nothing is being attempted either, so
        // the second half alone would be true at once. Five virtual seconds bound the wait.
        world().advanceUntil([&] { return !asked.empty() && !manager->isAttempting(device); }, std::chrono::seconds(5));
        const auto texts = logLines(capture);
        EXPECT_EQ(linesStartingWith(texts, device->description() + " isReachable changed to unreachable. Deactivating device and route"), 1u);
        EXPECT_EQ(std::static_pointer_cast<ScriptedRouteConnection>(connection)->invalidations, 1) << "the old route is torn down";
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].visible, row.isDefault);
        EXPECT_TRUE(asked[0].waitForActivity);
        EXPECT_FALSE(asked[0].userDriven);
        EXPECT_TRUE(asked[0].allowAutomaticRetry);
        EXPECT_TRUE(asked[0].attempting);
        EXPECT_FALSE(manager->isAttempting(device));
        EXPECT_EQ(test.host->count("delete " + kRouteUID), 1u) << "removed before the new attempt";
        EXPECT_EQ(linesStartingWith(texts, "Failed to re-establish route after " + device->description() + " went unreachable: "),
            row.errorLine ? 1u : 0u);
        ASSERT_TRUE(tearDown(device));
        test.host->forget();
    }
}

// RLYRouteProcessConnectionManagerTests: the route manager's connections, activity waits, tear-down and volume handlers on the virtual clock, over scripted route links.
#include "RLYRouteProcessConnectionManager.h"

#include <gtest/gtest.h>

#include "RouteTestWorld.h"

#include "RLYNetworkDevice.h"
#include "RLYNetworkDeviceRoute.h"
#include "RLYValueText.h"

#include "HDXDeviceManager.h"
#include "MWAppController.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Combine/AnyCancellable.h"

#include <optional>
#include <string>
#include <vector>

using namespace route_test;
using namespace platform::concurrency;

namespace {

// The manager and the scripted links come from RouteTestWorld. Some tests replace `device` per
// row, so that a row starts with a receiver that carries no connection, wait or flags from the row
// before.
class RouteManager : public ::testing::Test, protected RouteTestWorld {
protected:
    std::shared_ptr<RouteReceiver> device = RouteReceiver::create(kRouteUID);

    // Starts the manager's wait as a separate task, so a test can hold several callers at once and
    // cancel them one by one.
    Task<void> waitFor(bool waitForSilence)
    {
        // The coroutine lambda captures nothing and takes what it needs as parameters: these are
        // copied into the coroutine frame, while captures would live in the closure, which is gone
        // once this statement ends.
        return runTask([](RLYRouteProcessConnectionManager* manager, std::shared_ptr<HDXDevice> waiter, bool silence) -> Async<void> {
            co_await manager->awaitActivity(std::move(waiter), silence);
        }, manager.get(), std::shared_ptr<HDXDevice>(device), waitForSilence);
    }
    // Gives the full record texts, with the "[Relaydock] " prefix and the closing newline, which
    // is why the expected lines below carry both.
    std::vector<std::string> lines(const ZLLogCapture& capture) const
    {
        std::vector<std::string> texts;
        for (const auto& record : capture.records())
            texts.push_back(record.text);
        return texts;
    }
};

// Matches a whole line and not a prefix, so a changed suffix or a missing newline counts as
// absent.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// Looks at two places separately: the registry of live connections, which knows a connection as
// soon as it is made, and the manager's table, which has it after connection() has taken it up.
TEST_F(RouteManager, ALiveConnectionIsTakenUpAgainAndAReleasedOneIsGone)
{
    // Alive elsewhere, not registered: the manager takes that one, no second route service.
    auto elsewhere = RLYRouteProcessConnection::make(device);
    // The size of this list counts the connections made, so it has to stay at 1 while the manager
    // adopts the existing one.
    ASSERT_EQ(links.connections.size(), 1u);
    EXPECT_EQ(RLYRouteProcessConnection::liveConnection(device), elsewhere);
    EXPECT_EQ(manager->registeredConnection(device), nullptr);
    EXPECT_EQ(manager->connection(device), elsewhere);
    EXPECT_EQ(manager->registeredConnection(device), elsewhere);
    EXPECT_EQ(manager->connection(device), elsewhere);
    EXPECT_EQ(links.connections.size(), 1u) << "adopted, not duplicated";

    // Torn down: invalidated, out of the table and the registry; the next one is new.
    ASSERT_TRUE(tearDown(device));
    EXPECT_EQ(links.connections[0]->invalidations, 1);
    // `elsewhere` still holds the old connection, so the empty answer comes from the tear-down and
    // not from the object's release.
    EXPECT_EQ(RLYRouteProcessConnection::liveConnection(device), nullptr);
    EXPECT_EQ(manager->registeredConnection(device), nullptr);
    auto next = manager->connection(device);
    // A sound test of identity: the old object is still alive, so the new one cannot have been
    // given its address.
    EXPECT_NE(next, elsewhere);
    EXPECT_EQ(links.connections.size(), 2u);

    // Released by everyone: its entry reads as absent, so a third is made.
    auto other = RouteReceiver::create(kRouteUID + "-2");
    // The test keeps a weak pointer, which leaves the scripted world's list as the last owner;
    // removing that entry releases the connection.
    std::weak_ptr<RLYRouteProcessConnection> released = RLYRouteProcessConnection::make(other);
    links.connections.pop_back();
    EXPECT_TRUE(released.expired());
    EXPECT_EQ(RLYRouteProcessConnection::liveConnection(other), nullptr);
    EXPECT_EQ(RLYRouteProcessConnection::liveConnection(device), next) << "another device's release leaves this entry";
}

// The exit code is read inside the subscriber, at the moment the state changes. A code stored
// after the state would appear as empty beside the `false` and fail the comparison.
TEST_F(RouteManager, TheExitCodeIsThereBeforeTheConnectedStateTurns)
{
    auto connection = std::static_pointer_cast<ScriptedRouteConnection>(manager->connection(device));
    std::vector<std::pair<bool, std::optional<int32_t>>> seen;
    // The token owns the subscription, so it has to live to the end of the test. The subscriber is
    // called at once with the current state, which gives the first expected pair.
    auto token = connection->isConnectedPublisher().sink([&](const bool& connected) {
        seen.emplace_back(connected, connection->lastDisconnectExitCode());
    });
    EXPECT_EQ(connectNow(connection), device) << "the receiver's own device, as scripted";
    connection->serviceEnds(2);
    // The second connection takes one virtual second, and by the time it is up the old code 2 must
    // be gone.
    connection->answer.after = 1s;
    ASSERT_TRUE(connectNow(std::shared_ptr<RLYRouteProcessConnection>(connection)));
    // The receiver vanishing is not an exit of the service, so this last `false` comes without a
    // code and not with a leftover 2.
    connection->receiverGone();
    const std::vector<std::pair<bool, std::optional<int32_t>>> expected {
        {false, std::nullopt}, {true, std::nullopt}, {false, 2}, {true, std::nullopt}, {false, std::nullopt}};
    EXPECT_EQ(seen, expected);
}

// The first caller creates the wait and settles whether it is for sound or for silence; the second
// joins it whatever it asked for. Cancelling the creator ends the wait for both with a
// cancellation, while cancelling the joiner changes nothing.
TEST_F(RouteManager, ActivityWaitsAreSharedAndEndAsTheirCreatorOrARequestSays)
{
    struct Row {
        const char* what;
        bool joinerWaitsForSilence;
        enum { activity, cancelCreator, cancelJoiner, endByRequest } how;
        bool creatorFails;   // with CancellationError
        bool joinerFails;
    };
    const Row rows[] = {
        {"a joiner waiting for silence shares the wait for activity", true, Row::activity, false, false},
        {"the creator cancelled: every caller gets the cancellation", false, Row::cancelCreator, true, true},
        {"a joiner cancelled: nothing else changes", false, Row::cancelJoiner, false, false},
        {"ended by request: all return normally", true, Row::endByRequest, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device = RouteReceiver::create(kRouteUID);
        Task<void> creator = waitFor(false);
        // Lets the creator register its wait before the joiner starts; otherwise it would be open
        // which of the two creates it.
        world().runUntilIdle();
        EXPECT_TRUE(awaitingActivity(*device));
        auto wait = manager->pendingActivityWait(device);
        ASSERT_TRUE(wait);
        Task<void> joiner = waitFor(row.joinerWaitsForSilence);
        // One second covers several of the 250 ms polls, so a joiner with a wait for silence of
        // its own would have had time to finish.
        world().advance(1s);
        EXPECT_EQ(manager->pendingActivityWait(device), wait) << "one wait, joined";
        EXPECT_FALSE(creator.isFinished());
        EXPECT_FALSE(joiner.isFinished()) << "silence now would end a wait for silence: the joiner waits for the creator's";

        switch (row.how) {
        case Row::activity:
            break;
        case Row::cancelCreator:
            creator.cancel();
            break;
        case Row::cancelJoiner:
            joiner.cancel();
            world().advance(1s);
            EXPECT_FALSE(joiner.isFinished()) << "a cancelled joiner still waits for the wait";
            EXPECT_FALSE(wait->task.isCancelled());
            EXPECT_TRUE(awaitingActivity(*device));
            break;
        case Row::endByRequest:
            // Ending by request is not a cancellation: both callers return without an error.
            endAwaitActivity(device, manager.get());
            break;
        }
        // The row with the cancelled joiner goes on here as well, since its wait is still running
        // and needs sound to end.
        if (row.how == Row::activity || row.how == Row::cancelJoiner) {
            updateAudioActivity(*device, true);
            // Taken right after the sound starts, so the difference below is the delay of the
            // poll: at most one pause, reached when the sound begins just after a poll.
            const auto heard = world().now();
            ASSERT_TRUE(finish(creator));
            EXPECT_LE(world().now() - heard, RLYRouteProcessConnectionManager::kActivityPollPause) << "polled every 250 ms";
        }
        ASSERT_TRUE(finish(creator));
        ASSERT_TRUE(finish(joiner));
        EXPECT_EQ(isCancellation(failureOf(creator)), row.creatorFails);
        EXPECT_EQ(isCancellation(failureOf(joiner)), row.joinerFails);
        // isCancellation() is false for no error and for an error of another kind alike, so these
        // two lines reject the latter and show its message.
        EXPECT_FALSE(failureOf(creator) && !row.creatorFails) << messageOf(failureOf(creator));
        EXPECT_FALSE(failureOf(joiner) && !row.joinerFails) << messageOf(failureOf(joiner));
        // A finished wait has to be out of the table, or the next caller would join a wait that is
        // already over.
        EXPECT_EQ(manager->pendingActivityWait(device), nullptr);
        EXPECT_FALSE(awaitingActivity(*device));
    }
}

// Reaches "Not connected" on two paths, through the manager's wait and through the device's own
// function, then checks that the gate follows a pending wait without influencing it.
TEST_F(RouteManager, AWaitForADeviceNotConnectedFailsAndTheGateWaitsOnlyForAPendingWait)
{
    ZLSetLog(ZLLogLevelDebug);
    ZLLogCapture capture;
    // The manager's poll finds the device gone.
    device->connected = false;
    Task<void> lost = waitFor(false);
    ASSERT_TRUE(finish(lost));
    EXPECT_EQ(messageOf(failureOf(lost)), "Not connected");
    EXPECT_FALSE(awaitingActivity(*device)) << "reset by the creator";
    EXPECT_EQ(manager->pendingActivityWait(device), nullptr);
    // The device's own wait says so before it starts anything.
    auto direct = runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
        co_await awaitActivity(d, false, m);
    }, std::shared_ptr<HDXDevice>(device), manager.get());
    ASSERT_TRUE(finish(direct));
    EXPECT_EQ(messageOf(failureOf(direct)), "Not connected");
    // Neither of the two failed waits may have started the audio monitor.
    EXPECT_EQ(monitorStarts, 0);

    // Without a wait the gate is open at once; with one it closes when the wait ends, ending nothing itself.
    device->connected = true;
    // Each call starts a new gate task; one is made before a wait exists and one while it runs.
    auto gate = [this] {
        return runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
            co_await waitForActivityGateToClose(d, m);
        }, std::shared_ptr<HDXDevice>(device), manager.get());
    };
    auto open = gate();
    world().runUntilIdle();
    EXPECT_TRUE(open.isFinished());
    // Goes through the device's own function, which starts the monitor. Sound is set before the
    // clock runs, as a wait for silence could otherwise end on its first poll.
    auto viaDevice = runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
        co_await awaitActivity(d, true, m);
    }, std::shared_ptr<HDXDevice>(device), manager.get());
    updateAudioActivity(*device, true);
    world().runUntilIdle();
    EXPECT_EQ(monitorStarts, 1) << "the activity read comes from the monitor";
    auto closing = gate();
    // Two seconds of sound cover several polls, so both tasks are held by the sound and not by a
    // poll still to come.
    world().advance(2s);
    EXPECT_FALSE(closing.isFinished());
    EXPECT_FALSE(viaDevice.isFinished());
    // One change ends both tasks: the silence ends the wait, and the gate returns because the wait
    // is over.
    updateAudioActivity(*device, false);
    ASSERT_TRUE(finish(closing));
    ASSERT_TRUE(finish(viaDevice));
    EXPECT_FALSE(failureOf(viaDevice));
    EXPECT_FALSE(awaitingActivity(*device));
    const auto texts = lines(capture);
    EXPECT_TRUE(contains(texts, "[Relaydock] " + device->description() + " waiting for activity... waitForSilence:true\n"));
    EXPECT_TRUE(contains(texts, "[Relaydock] " + device->description() + " silence detected\n"));
}

// An end of the connection counts as a drop when no attempt is running and the subscription is
// still in place. A tear-down removes the subscription first, so the `false` that follows from the
// invalidation reaches no handler.
TEST_F(RouteManager, ATearDownCancelsTheRouteSubscriptionsBeforeItsConnectionEnds)
{
    int drops = 0;
    manager->setRouteDropped([&drops](RLYRouteProcessConnectionManager&, std::shared_ptr<RLYRouteProcessConnection>,
                                 std::shared_ptr<HDXDevice>) -> Async<void> {
        ++drops;
        co_return;
    });
    struct Row {
        const char* what;
        bool attempting;
        bool tearDown;   // else the route service ends by itself
        int drops;
    };
    const Row rows[] = {
        {"the service ends outside an attempt: a drop", false, false, 1},
        {"the service ends during an attempt: no drop", true, false, 0},
        {"a tear-down: no drop", false, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        drops = 0;
        device = RouteReceiver::create(kRouteUID);
        auto connection = std::static_pointer_cast<ScriptedRouteConnection>(manager->connection(device));
        ASSERT_TRUE(connectNow(std::shared_ptr<RLYRouteProcessConnection>(connection)));
        // The manager keeps the subscription and the subscription keeps the closure, so a strong
        // pointer in it would hold the connection alive for as long as the subscription lasts.
        std::weak_ptr<RLYRouteProcessConnection> weak = connection;
        // A copy for the closure, because the member `device` is replaced in the next row.
        std::shared_ptr<HDXDevice> subject = device;
        manager->keepForRoute(device, connection->isConnectedPublisher().removeDuplicates().sink(
            [this, weak, subject](const bool& connected) {
                if (auto held = weak.lock())
                    manager->routeConnectionChanged(connected, subject, held);
            }));
        EXPECT_EQ(manager->routeSubscriptionCount(device), 1u);
        if (row.attempting)
            manager->beginConnectionAttempt(device);
        // Set in every row. The tear-down has to clear it, and in the first row the drop must be
        // reported although it is set, so a running attempt decides and not this flag.
        setEstablishingRoute(*device, true);
        if (row.tearDown) {
            ASSERT_TRUE(tearDown(device));
            EXPECT_EQ(manager->routeSubscriptionCount(device), 0u);
            EXPECT_EQ(connection->invalidations, 1);
            EXPECT_FALSE(connection->isConnected());
            EXPECT_FALSE(connecting(*device));
            EXPECT_FALSE(activating(*device));
            EXPECT_FALSE(establishingRoute(*device));
        } else {
            connection->serviceEnds(int32_t(RLYRouteServiceExitCode::deviceDisconnected));
        }
        // The drop handler is a coroutine and may not have run when serviceEnds() returns, so the
        // count is read once the queue is empty.
        world().runUntilIdle();
        EXPECT_EQ(drops, row.drops);
        if (row.attempting) {
            manager->finishConnectionAttempt(device);
            EXPECT_FALSE(manager->isAttempting(device));
        }
        // For the tear-down row this is the second tear-down of the same device, which has to
        // succeed as well.
        ASSERT_TRUE(tearDown(device));
    }
}

// The limit of 0.01 needs a small tolerance: in doubles 0.21 − 0.2 gives about
// 0.00999999999999998, which a bare `>= 0.01` would turn down. The tolerance must still be small
// enough to keep 0.009 out.
TEST_F(RouteManager, TheStoredVolumeIsRestoredFromAHundredthOfDifference)
{
    ZLSetLog(ZLLogLevelDebug);
    struct Row {
        const char* what;
        double current;
        std::optional<double> saved;
        // When false, the device is gone although 0.8 is saved; the manager then reports that no
        // stored volume is available and writes nothing.
        bool present;
        std::optional<double> applied;
        std::string line;   // after "Considering…", or the only volume line
    };
    const std::string d = " [" + device->description() + "]";
    const Row rows[] = {
        {"exactly 0.01: applied", 0.5, 0.51, true, 0.51, "Applying stored volume=0.51 over current=0.5" + d},
        {"0.01 below in binary (0.21 − 0.2): applied", 0.2, 0.21, true, 0.21, "Applying stored volume=0.21 over current=0.2" + d},
        {"0.009: not applied", 0.5, 0.509, true, std::nullopt, "Stored volume already matches current volume=0.5" + d},
        {"no stored volume", 0.5, std::nullopt, true, std::nullopt, "No stored volume available for restore" + d},
        {"the device gone", 0.5, 0.8, false, std::nullopt, "No stored volume available for restore" + d},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZLLogCapture capture;
        device->level = row.current;
        // The device is shared by the rows, so the write of an earlier row has to go before this
        // row's writes are compared.
        device->volumeWrites.clear();
        device->connected = row.present;
        setRlyLastVolume(*device, row.saved);
        // Gives the settling something to clear. The first log line must still say
        // establishingRoute=true, so it has to report the flag as it was before the reset.
        setEstablishingRoute(*device, true);
        manager->mirrorConnectionSettled(true, device, false);
        EXPECT_FALSE(establishingRoute(*device));
        EXPECT_EQ(device->volumeWrites, row.applied ? std::vector<double> {*row.applied} : std::vector<double> {});
        const auto texts = lines(capture);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0], "[Relaydock] Mirror connection settled connected=true volume=" + RLYValueText(row.current)
                + " savedVolume=" + RLYValueText(row.saved) + " establishingRoute=true" + d + "\n");
        EXPECT_TRUE(contains(texts, "[Relaydock] " + row.line + "\n"));
        if (row.applied) {
            EXPECT_TRUE(contains(texts, "[Relaydock] Stored volume apply issued; resulting volume=" + RLYValueText(*row.applied) + d + "\n"));
        }
    }
}

// Makes the same call twice, without and with a registered route. Without one, not even the query
// for the virtual device may reach the host.
TEST_F(RouteManager, AVanishedVirtualDeviceOfARegisteredRouteIsActivatedAgain)
{
    ZLSetLog(ZLLogLevelDebug);
    ZLLogCapture capture;
    manager->mirrorConnectionSettled(false, device, true);
    world().runUntilIdle();
    EXPECT_EQ(test.host->count("query " + kRouteUID), 0u) << "no route registered: nothing to bring back";

    (void)manager->connection(device);
    device->connected = false;
    // The last argument is the visibility for the reactivation and comes back as visible=true in
    // the log line.
    manager->mirrorConnectionSettled(false, device, true);
    // The activation goes on after the call has returned; fifteen virtual seconds leave room for
    // it to reach the creation.
    world().advance(15s);
    EXPECT_EQ(test.host->count("create " + kRouteUID), 1u) << "made again";
    EXPECT_TRUE(contains(lines(capture),
        "[Relaydock] " + device->description() + " connection status changed to disconnected. Reactivating VAD visible=true\n"));
}

// The conditions are checked in order: the route, the device, then the establishing flag. A
// missing route ends it without a line, while the other two log why nothing is stored.
TEST_F(RouteManager, TheLastVolumeIsStoredOnlyForAConnectedSettledRoute)
{
    ZLSetLog(ZLLogLevelDebug);
    auto connection = std::static_pointer_cast<ScriptedRouteConnection>(manager->connection(device));
    struct Row {
        const char* what;
        bool routeUp;
        bool present;
        bool establishing;
        std::optional<double> stored;
        std::optional<std::string> line;
    };
    const std::string d = " [" + device->description() + "]";
    const Row rows[] = {
        {"the route not connected: nothing, not even a line", false, true, false, std::nullopt, std::nullopt},
        {"the device gone", true, false, false, std::nullopt,
            "Skipping last-volume store: device is not connected reason=volume changed" + d},
        {"still establishing", true, true, true, std::nullopt,
            "Skipping last-volume store: route is still establishing volume=0.75 reason=volume changed" + d},
        {"settled: stored", true, true, false, 0.75, "Storing last volume:0.75 reason:volume changed" + d},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZLLogCapture capture;
        setRlyLastVolume(*device, std::nullopt);
        // The connection is made once, at the second row, and stays up for the rest, so the row
        // that needs it down has to come first.
        if (row.routeUp && !connection->isConnected()) {
            ASSERT_TRUE(connectNow(std::shared_ptr<RLYRouteProcessConnection>(connection)));
        }
        device->connected = row.present;
        device->level = 0.75;
        setEstablishingRoute(*device, row.establishing);
        manager->storeLastVolume("volume changed", connection, device);
        EXPECT_EQ(rlyLastVolume(*device), row.stored);
        const auto texts = lines(capture);
        if (row.line) {
            // Compares the whole list, so one extra line fails the row, even one logged by
            // connecting, which happens inside the capture.
            EXPECT_EQ(texts, std::vector<std::string> {"[Relaydock] " + *row.line + "\n"});
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
}

// Follows establishAirPlayRoute() with a new route, a connected one and a failure. The marks for
// connecting, activating and attempting have to be gone afterwards in all three, and the failure
// also removes the virtual device and reaches the caller.
TEST_F(RouteManager, TheEntryPointKeepsTheAttemptsBookkeepingOnEveryWayOut)
{
    struct Row {
        const char* what;
        bool routeUp;                   // a registered connection that is connected
        // Null means success; otherwise the text becomes the error's message, and the caller must
        // receive it unchanged.
        const char* failure;            // the establishment's, if it fails
        bool connectingDuring;
        bool virtualDeviceRemoved;
    };
    const Row rows[] = {
        {"a new route: connecting while it is made", false, nullptr, true, false},
        {"a connected route: not connecting", true, nullptr, false, false},
        {"a failed establishment: the virtual device removed, the error passed on", false, "route refused", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.host->forget();
        holdVirtualDevice(true);
        device = RouteReceiver::create(kRouteUID);
        if (row.routeUp) {
            ASSERT_TRUE(connectNow(manager->connection(device)));
        }
        // Optionals, so a handler that did not run is told apart from one that saw `false`.
        std::optional<bool> connectingSeen, attemptingSeen;
        manager->setEstablishRoute([&](RLYRouteProcessConnectionManager& m, std::shared_ptr<HDXDevice> d, bool userDriven, bool visible,
                                       bool waitForActivity, bool allowAutomaticRetry) -> Async<void> {
            connectingSeen = connecting(*d);
            attemptingSeen = m.isAttempting(d);
            // The values alternate over the four flags, so swapping two neighbours on the way
            // through would show.
            EXPECT_TRUE(userDriven && !visible && waitForActivity && !allowAutomaticRetry) << "the flags passed unchanged";
            // The establishment leaves this mark set, so its absence afterwards is the work of the
            // entry point.
            setActivating(*d, true);
            // Suspends for one virtual second, so the outcome comes after a suspension and not
            // within the first call.
            co_await sleep(1s);
            if (row.failure)
                throw RLYRouteError(platform::Error {"test", 1, row.failure});
        });
        ZLSetLog(ZLLogLevelDebug);
        // Begins after the connecting of the second row, so lines from there are not counted as
        // the entry point's.
        ZLLogCapture capture;
        auto attempt = runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
            co_await establishAirPlayRoute(d, true, false, true, false, m);
        }, std::shared_ptr<HDXDevice>(device), manager.get());
        ASSERT_TRUE(finish(attempt));
        EXPECT_EQ(connectingSeen, row.connectingDuring);
        EXPECT_EQ(attemptingSeen, true);
        EXPECT_EQ(messageOf(failureOf(attempt)), row.failure ? row.failure : "");
        // A failed establishment deletes the virtual device once and stops the audio monitor once;
        // after a success both are left alone.
        EXPECT_EQ(test.host->count("delete " + kRouteUID), row.virtualDeviceRemoved ? 1u : 0u);
        EXPECT_EQ(monitorStops, row.virtualDeviceRemoved ? 1 : 0);
        EXPECT_FALSE(connecting(*device));
        EXPECT_FALSE(activating(*device));
        EXPECT_FALSE(manager->isAttempting(device));
        EXPECT_TRUE(manager->lastAP1ConnectionAttempt()) << "a receiver without grouped support keeps the time";
        EXPECT_TRUE(capture.records().empty()) << "the entry point logs nothing of its own";
        monitorStops = 0;
        ASSERT_TRUE(tearDown(device));
    }
}

// The device is shown when the session is active and it is the default output, and hidden when
// either is missing. The refresh runs once as a started task and once awaited, the latter with a
// refusing host.
TEST_F(RouteManager, TheVisibilityRefreshShowsTheDeviceOnlyInTheActiveSessionAsTheDefaultOutput)
{
    ZLSetLog(ZLLogLevelDebug);
    struct Row {
        const char* what;
        bool activeSession;
        bool isDefault;
        // The first two rows start in the opposite of the expected state and have to be changed;
        // the third starts hidden and has to stay so.
        bool heldHidden;
        bool hiddenAfter;
    };
    const Row rows[] = {
        {"the active session's default output: shown", true, true, true, false},
        {"another session: hidden", false, true, false, true},
        {"not the default or the sound-effects output: hidden", true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ZLLogCapture capture;
        test.host->forget();
        holdVirtualDevice(row.heldHidden);
        MWSetActiveSession(row.activeSession);
        device->isDefaultOutput = row.isDefault;
        // Returns before the refresh has finished; the virtual second after it lets the refresh
        // run.
        startVADVisibilityRefresh(device, HDXDeviceManager::sharedDeviceManager(), manager.get());
        world().advance(1s);
        EXPECT_EQ(virtualDeviceHidden(), row.hiddenAfter);
        EXPECT_TRUE(contains(lines(capture), "[Relaydock] establishAirPlayRoute isActiveSession=" + RLYValueText(row.activeSession) + " "
                + device->description() + "\n"));
    }
    MWSetActiveSession(true);
    // A failing activation is dropped: the daemon refuses, nothing is thrown or logged by the refresh.
    test.host->forget();
    // The host turns down the creation, and the device is marked as not connected so that a
    // creation is tried at all.
    test.host->refuseCreation = "out of devices";
    device->connected = false;
    // Awaits the refresh directly instead of starting it in the background, so an error that got
    // out would show in failureOf().
    auto refresh = runTask([](std::shared_ptr<HDXDevice> d, RLYRouteProcessConnectionManager* m) -> Async<void> {
        co_await refreshVADVisibility(d, HDXDeviceManager::sharedDeviceManager(), m);
    }, std::shared_ptr<HDXDevice>(device), manager.get());
    ASSERT_TRUE(finish(refresh));
    EXPECT_FALSE(failureOf(refresh));
    // Shows that the refusal was really met, as the creation was asked for, and that it was not
    // tried again.
    EXPECT_EQ(test.host->count("create " + kRouteUID), 1u);
}

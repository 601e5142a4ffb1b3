// RLYActivityMonitorTests: the activity graph in the daemon run in process, the meter's reading as the device's
// isAudioActive, the gate, starts and stops that overlap, refusals and restarts, all on the virtual clock.
#include "RLYActivityMonitor.h"

#include "ActivityTestWorld.h"
#include "DeviceMutationCoordinator.h"
#include "RLYDeviceConnectionState.h"

#include "WLGraph.h"
#include "WLRemoteGraph.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Task.h"

#include <gtest/gtest.h>

using namespace activity_test;
using namespace platform::concurrency;

namespace {

// Drives the monitor coordinator against a daemon in the test's own process, with time moving only
// on the virtual clock. The helpers turn each coroutine call into a task, let the test world drive
// it to its end, and then read its result, which is where a failure is thrown again. Monitor and
// graph are looked up afresh through the coordinator at each question, so the answers follow stops
// and restarts. The log of daemon requests is emptied each time it is taken, so a comparison
// covers only what came since the last one.
class ActivityMonitor : public ::testing::Test {
protected:
    ActivityTestWorld t;
    // Declared after the world because it is built from the world's client; members are destroyed
    // in reverse order, so it also goes first.
    std::shared_ptr<RLYActivityMonitorCoordinator> coordinator = std::make_shared<RLYActivityMonitorCoordinator>(t.client);

    // Runs even when an ASSERT ended the test early. Tests that left no monitor behind pass
    // through here too, so stopping a device without one has to finish as well.
    void TearDown() override
    {
        auto stop = runTask([this]() -> Async<void> { co_await coordinator->stopMonitor(t.receiver); });
        EXPECT_TRUE(t.finish(stop));
    }

    // Hands back the task undriven, so a test can overlap two starts or look at the exception. The
    // caller finishes it and then calls result().
    Task<void> startMonitor()
    {
        return runTask([this]() -> Async<void> { co_await coordinator->startMonitor(t.receiver); });
    }
    // Null when the coordinator has no entry for the receiver, as after a stop or a failed start.
    std::shared_ptr<RLYActivityMonitor> monitor()
    {
        auto found = runTask([this]() -> Async<std::shared_ptr<RLYActivityMonitor>> { co_return co_await coordinator->monitor(kReceiverUID); });
        EXPECT_TRUE(t.finish(found));
        return found.result();
    }
    // Null has two meanings: no monitor at all, or a monitor without a graph. A test that cares
    // asks monitor() as well.
    std::shared_ptr<RLYActivityGraph> currentGraph()
    {
        auto running = monitor();
        if (!running)
            return nullptr;
        auto graph = runTask([running]() -> Async<std::shared_ptr<RLYActivityGraph>> { co_return co_await running->currentGraph(); });
        EXPECT_TRUE(t.finish(graph));
        return graph.result();
    }
    bool isObserving()
    {
        auto running = monitor();
        if (!running)
            return false;
        auto observing = runTask([running]() -> Async<bool> { co_return co_await running->isObserving(); });
        EXPECT_TRUE(t.finish(observing));
        return observing.result();
    }
    // A fatal failure in here leaves only this helper, and the test body goes on. An exception
    // from the start does reach the test, through result().
    void startAndExpectRunning()
    {
        auto start = startMonitor();
        ASSERT_TRUE(t.finish(start));
        start.result();
        ASSERT_TRUE(isObserving());
    }
    // One peak for each channel. Widening a float to double is exact, so a peak of 0.001f stays
    // that same number on its way to the daemon. The graph named is the one of daemon process 700,
    // so this does not fit a graph made after a restart under another number.
    void pinPeaks(std::vector<float> peaks)
    {
        Array levels;
        for (float peak : peaks)
            levels.append(Value(double(peak)));
        EXPECT_EQ(t.control({{"command", "pinGraphNodeLevels"}, {"graph", t.graphUID(700)}, {"node", t.meterUID()}, {"peakLevels", Value(levels)}}),
            Dictionary {});
    }
};

} // namespace

TEST_F(ActivityMonitor, MusicPlayedIntoTheReceiversDeviceTurnsActivityOnAndItsSilenceOff)
{
    startAndExpectRunning();
    EXPECT_EQ(t.takeRequests(), (std::vector<LoggedRequest> {{"create", t.graphUID(700)}}));
    t.advance(1s);
    EXPECT_FALSE(isAudioActive(*t.receiver)) << "the player on the speakers is not the receiver's";

    t.setMusicPlaying(true);
    EXPECT_TRUE(t.world.devices.world.advanceUntil([&] { return isAudioActive(*t.receiver); }, 2s));
    t.setMusicPlaying(false);
    EXPECT_TRUE(t.world.devices.world.advanceUntil([&] { return !isAudioActive(*t.receiver); }, 2s));

    // An idle receiver costs no polling: no state comes while nothing plays, and the loop sleeps on the gate.
    auto graph = currentGraph();
    ASSERT_TRUE(graph);
    // Lets what the end of the music still brings go by before the counting starts.
    t.advance(1s);
    std::atomic<int> notices {0};
    // Only changes to true count; a change back to false adds 0.
    auto watch = graph->remoteGraph->observe("hasNewState", platform::observation::Observable::New,
        [&](const platform::observation::Observable::Change& change) { notices += *change.newValue.get<bool>() ? 1 : 0; });
    t.advance(3s);
    EXPECT_EQ(notices.load(), 0);
    EXPECT_FALSE(graph->remoteGraph->hasNewState());
    EXPECT_TRUE(isObserving());
    // The create was taken right after the start, so an empty log covers the music, the silence
    // and the idle seconds together.
    EXPECT_EQ(t.takeRequests(), std::vector<LoggedRequest> {}) << "the daemon was not asked anything more";
}

TEST_F(ActivityMonitor, OverlappingStartsBuildOneGraphAndARunningMonitorAsksTheDaemonNothing)
{
    // Both tasks exist before either is driven to its end, so the second start meets the first one
    // under way.
    auto first = startMonitor();
    auto second = startMonitor();
    ASSERT_TRUE(t.finish(first));
    ASSERT_TRUE(t.finish(second));
    first.result();
    second.result();
    EXPECT_EQ(t.takeRequests(), (std::vector<LoggedRequest> {{"create", t.graphUID(700)}})) << "one graph for both";
    auto graph = currentGraph();
    ASSERT_TRUE(graph);

    auto again = startMonitor();
    ASSERT_TRUE(t.finish(again));
    again.result();
    EXPECT_EQ(t.takeRequests(), std::vector<LoggedRequest> {}) << "a running monitor returns at once";
    // The same object, not merely an equal one: the third start did not replace the graph.
    EXPECT_EQ(currentGraph(), graph);
}

TEST_F(ActivityMonitor, APeakAboveTheThresholdIsActivityOnlyWhileTheDeviceIsConnected)
{
    t.setMusicPlaying(true);   // the graph runs and its state keeps coming
    startAndExpectRunning();
    struct Row {
        const char* what;
        std::vector<float> peaks;
        bool connected;
        bool active;
    };
    // The rows share one device and one monitor and run in order. The expected values alternate
    // false, true, false, true, false, true, so from the second row on a reading that never
    // arrived would leave the old value and fail. The comparison is strict: 0.001 is still silence
    // and 0.0011 on either channel is enough.
    const Row rows[] = {
        {"exactly the threshold on both channels", {0.001f, 0.001f}, true, false},
        {"just above it on the left", {0.0011f, 0.0f}, true, true},
        {"silence", {0.0f, 0.0f}, true, false},
        {"just above it on the right", {0.0f, 0.0011f}, true, true},
        {"loud, but the device is not connected", {0.5f, 0.5f}, false, false},
        {"loud and connected again", {0.5f, 0.5f}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Connection and peaks are both set before the clock moves, so the readings that follow
        // see the two together.
        t.receiver->connected = row.connected;
        pinPeaks(row.peaks);
        t.advance(600ms);   // two readings at least
        EXPECT_EQ(isAudioActive(*t.receiver), row.active);
    }
    t.receiver->connected = true;
    t.setMusicPlaying(false);
}

TEST_F(ActivityMonitor, TheGateWakesItsWaiterAtOnceAndACancelledWaitEndsAtOnce)
{
    // Built without a monitor, so no loop clears the new-state flag behind the test's back. The
    // test clears it itself and takes the graph down at the end.
    auto graph = RLYActivityGraph::create(t.receiver, t.client);
    ASSERT_TRUE(graph->remoteGraph->isConnected());
    t.advance(200ms);
    // A flag left set would end the first wait at once, as the second wait below shows.
    graph->remoteGraph->clearNewState();   // what the connection itself brought
    t.advance(500ms);
    ASSERT_FALSE(graph->remoteGraph->hasNewState()) << "nothing plays: the daemon sends no state";
    auto gate = RLYActivityGate::create(graph->remoteGraph);
    // Each call starts another waiter on the same gate.
    auto wait = [&] { return runDetached([gate]() -> Async<void> { co_await gate->waitForSignal(); }); };

    auto signalled = wait();
    t.advance(2s);
    EXPECT_FALSE(signalled.isFinished()) << "it waits for as long as nothing happens";
    // A signal is a reason to check again, not an answer: the waiter goes back to sleep unless
    // there is new state, a cancellation or a lost link.
    gate->signal();
    t.world.devices.world.runUntilIdle();
    EXPECT_FALSE(signalled.isFinished()) << "a signal makes it look again, and there is still nothing";
    // A node the test control changes makes the daemon send its state at once.
    const auto before = t.world.devices.world.now();
    EXPECT_EQ(t.control({{"command", "pinGraphNodeLevels"}, {"graph", t.graphUID(700)}, {"node", t.meterUID()}, {"peakLevels", Value(Array {Value(0.5)})}}),
        Dictionary {});
    t.world.devices.world.runUntil([&] { return signalled.isFinished(); });
    EXPECT_EQ(t.world.devices.world.now(), before) << "the state's arrival wakes the waiter at once";

    // Nobody has cleared the flag since the pinned levels arrived.
    auto ready = wait();
    t.world.devices.world.runUntilIdle();
    EXPECT_TRUE(ready.isFinished()) << "new state when the wait begins ends it";

    // With the flag down and nothing playing, only the cancellation can end the next wait.
    graph->remoteGraph->clearNewState();
    auto cancelled = wait();
    t.advance(1s);
    ASSERT_FALSE(cancelled.isFinished());
    cancelled.cancel();
    t.world.devices.world.runUntilIdle();
    EXPECT_TRUE(cancelled.isFinished()) << "the cancellation handler signals the gate";

    // The link's end wakes a waiter too, or the loop would never see a restart.
    auto ended = wait();
    t.advance(500ms);
    ASSERT_FALSE(ended.isFinished());
    graph->remoteGraph->disconnect();
    t.world.devices.world.runUntilIdle();
    EXPECT_TRUE(ended.isFinished());
    gate->dropObservation();
    graph->teardown();
    // The broken link and the teardown together lead to one delete, not two.
    EXPECT_EQ(t.takeRequests(), (std::vector<LoggedRequest> {{"create", t.graphUID(700)}, {"delete", t.graphUID(700)}}));
}

TEST_F(ActivityMonitor, AStopDuringAStartLeavesNoTaskAndNoGraph)
{
    // The stop reaches the monitor while the start's own task still waits its turn there.
    auto alone = std::make_shared<RLYActivityMonitor>(t.receiver, t.client);
    std::optional<Task<void>> starting;
    std::optional<Task<void>> stopping;
    // Both queued on the monitor from the monitor, in this order: the start's own task comes after the stop.
    auto queue = runTask([&, alone]() -> Async<void> {
        // While this coroutine holds its turn on the monitor, neither task created below can run
        // there. That fixes their order; created from outside, they could interleave differently.
        co_await hopTo(*alone);
        starting = runTask([alone]() -> Async<void> { co_await alone->start(); });
        stopping = runTask([alone]() -> Async<void> { co_await alone->stop(); });
    });
    ASSERT_TRUE(t.finish(queue));
    // The optionals are filled inside the coroutine, so they may be read only once it has
    // finished.
    const Task<void> start = *starting;
    const Task<void> stop = *stopping;
    ASSERT_TRUE(t.finish(start));
    ASSERT_TRUE(t.finish(stop));
    // The overtaken start reports its cancellation instead of returning as if the monitor were
    // running.
    EXPECT_THROW(start.result(), CancellationError);
    auto observing = runTask([alone]() -> Async<bool> { co_return co_await alone->isObserving(); });
    auto graph = runTask([alone]() -> Async<std::shared_ptr<RLYActivityGraph>> { co_return co_await alone->currentGraph(); });
    ASSERT_TRUE(t.finish(observing));
    ASSERT_TRUE(t.finish(graph));
    EXPECT_FALSE(observing.result());
    EXPECT_FALSE(graph.result());
    // Stricter than finding no graph: one created and then deleted would show up here as two
    // requests.
    EXPECT_EQ(t.takeRequests(), std::vector<LoggedRequest> {}) << "the start ended before it built its graph";

    // Goes through the coordinator and so to another monitor than the one stopped above.
    auto later = startMonitor();
    ASSERT_TRUE(t.finish(later));
    later.result();
    EXPECT_TRUE(isObserving()) << "a later start builds its graph";
    auto stopRunning = runTask([this]() -> Async<void> { co_await coordinator->stopMonitor(t.receiver); });
    ASSERT_TRUE(t.finish(stopRunning));
    EXPECT_EQ(t.client->graphUIDs(), std::vector<std::string> {}) << "the stop deleted it";
    // A stop removes the coordinator's entry, whereas a daemon restart leaves the idle monitor in
    // place.
    EXPECT_FALSE(monitor());
}

TEST_F(ActivityMonitor, ARefusedGraphOrConnectionLeavesNoMonitorAndNoGraph)
{
    struct Row {
        const char* what;
        Dictionary control;
        const char* message;
        std::vector<LoggedRequest> requests;
    };
    // A refused graph leaves nothing to delete, so the create stands alone. A refused connection
    // comes after the graph exists, so a delete must follow. A null message means the text is not
    // compared.
    const Row rows[] = {
        {"the daemon refuses the graph", {{"command", "refuseNextGraph"}, {"message", "out of graphs"}}, "out of graphs",
            {{"create", t.graphUID(700)}}},
        {"the daemon refuses the connection", {{"command", "failNextGraphConnect"}}, nullptr,
            {{"create", t.graphUID(700)}, {"delete", t.graphUID(700)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        t.takeRequests();
        EXPECT_EQ(t.control(row.control), Dictionary {});
        auto start = startMonitor();
        ASSERT_TRUE(t.finish(start));
        // Only the daemon's request error is expected; an exception of another type leaves the
        // test and fails it.
        try {
            start.result();
            ADD_FAILURE() << "the start succeeded";
        } catch (const RLYDaemonRequestError& error) {
            if (row.message) {
                EXPECT_EQ(error.error.message, row.message);
            }
        }
        EXPECT_FALSE(monitor()) << "no entry for the device";
        EXPECT_EQ(t.client->graphUIDs(), std::vector<std::string> {});
        std::vector<LoggedRequest> requests;
        for (const LoggedRequest& request : t.takeRequests())
            requests.push_back(request);
        // The count and the kind of the last request are compared: 1 and create for the first row,
        // 2 and delete for the second.
        EXPECT_EQ(requests.size(), row.requests.size());
        if (!requests.empty()) {
            EXPECT_EQ(requests.back().request, row.requests.back().request);
        }
    }
}

TEST_F(ActivityMonitor, AfterADaemonRestartNoDeleteIsSentAndTheNextStartRegistersUnderTheNewProcess)
{
    // The message looked for below is found only if debug records are let through.
    ZLSetLog(ZLLogLevelDebug);
    ZLLogCapture capture;
    startAndExpectRunning();
    t.restartDaemon(701);
    ASSERT_TRUE(t.world.devices.world.advanceUntil([&] { return !isObserving(); }, 2s)) << "the loop ends with the link";
    auto running = monitor();
    ASSERT_TRUE(running) << "the monitor stays, idle";
    EXPECT_FALSE(currentGraph());
    EXPECT_FALSE(isAudioActive(*t.receiver));
    // The create from the first start was never taken, yet the log is empty: it is the new
    // daemon's log, which began with the restart.
    EXPECT_EQ(t.takeRequests(), std::vector<LoggedRequest> {}) << "the new daemon never held the old graph: no delete";
    bool logged = false;
    for (const auto& record : capture.records())
        logged = logged || record.text == "[Relaydock] Activity graph disconnected; awaiting recreation [" + t.receiver->description() + "]\n";
    EXPECT_TRUE(logged);

    // The entry is still there but idle, so this start builds a graph instead of returning at once
    // as it does for a running monitor.
    auto restart = startMonitor();
    ASSERT_TRUE(t.finish(restart));
    restart.result();
    EXPECT_EQ(t.takeRequests(), (std::vector<LoggedRequest> {{"create", t.graphUID(701)}}));
    EXPECT_TRUE(isObserving());
}

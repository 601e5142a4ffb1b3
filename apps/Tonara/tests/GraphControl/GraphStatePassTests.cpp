/*
 * Runs the state passes of TNGraphController over a graph whose node states the tests write
 * themselves, and checks what comes out: meter levels, node errors, latencies and the pass-through
 * player's sync offset. A test puts states in with report(), which the graph's state source hands
 * out when a pass fetches them, and pass() then drives the update queue and the simulated world
 * until the results have landed. RecordingSink and the fetch and latency counters hold the
 * evidence. Controller state is touched mostly through onQueue(), while the states and the sink's
 * records have mutexes of their own.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "GraphControlTesting.h"
#include "TNEffectModel.h"
#include "TNGraphStatePasses.h"
#include "WLAudioUnitNode.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

using namespace graphtesting;
using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The meters as the state passes see them: what was delivered, and the batches.
struct RecordingSink : TNStateMeterSink {
    void beginDeliveryBatch() override { ++begun; }
    void endDeliveryBatch() override { ++ended; }
    // Answers yes when the watched address is among those asked about. A test that leaves watched
    // at its default value stands for nobody looking at the meters.
    bool isMeteringWanted(const std::vector<TNMeterAddress>& addresses) override
    {
        std::lock_guard lock(mutex);
        return std::find(addresses.begin(), addresses.end(), watched) != addresses.end();
    }
    void deliverLevels(const TNStateLevels& levels, const TNMeterTargets& targets) override
    {
        std::lock_guard lock(mutex);
        // Levels are stored together with their targets, so a test can check both the values and
        // the meter they were meant for.
        delivered.emplace_back(levels, targets);
    }
    std::vector<std::pair<TNStateLevels, TNMeterTargets>> take()
    {
        std::lock_guard lock(mutex);
        // The exchange leaves an empty list behind, so each call returns just what arrived since
        // the last one and a table row never sees an earlier row's deliveries.
        return std::exchange(delivered, {});
    }
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
    std::mutex mutex;
    TNMeterAddress watched;                                           // Guarded by mutex.
    std::vector<std::pair<TNStateLevels, TNMeterTargets>> delivered;  // Guarded by mutex.
};

// An effect that counts what it is told.
struct CountingEffect : TNEffectModel {
    void nodeErroredWithError(const platform::Error& error) override
    {
        // The call is counted and then still forwarded, so the base model handles the error as it
        // would without the counter.
        ++told;
        TNEffectModel::nodeErroredWithError(error);
    }
    // Adds up over the whole test and is not reset between rows, so expected values are running
    // totals.
    int told = 0;
};

// Sets the uid and returns the same node, so that creating and naming fit in one expression. The
// uid matters because report() files a node's state under it.
template<typename Node>
std::shared_ptr<Node> named(std::shared_ptr<Node> node, const std::string& uid)
{
    EXPECT_TRUE(node->setUID(uid));
    return node;
}

// One controller with a graph of the test's own: a level meter, the
// source-active meter, an Audio Unit node per effect and the pass-through
// player, whose reported state the test writes.
class GraphStatePassTest : public GraphControlTest {
protected:
    GraphStatePassTest()
    {
        TNSetStateMeterSink(sink);
        // The sink captures this, so the subscription is cancelled in the destructor before the
        // counter it increments goes away.
        latencyEvents = effectsLatencyChanged().publisher().sink([this](platform::combine::Void) { ++latencyEventCount; });
    }
    // Queued updates are finished first, then the controllers are dropped on their own queue, then
    // the world runs whatever that left behind. The meter sink and the latency subscription go
    // last, so work still running in the earlier steps finds them in place.
    ~GraphStatePassTest() override
    {
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        devices.world.runUntilIdle();
        TNSetStateMeterSink(nullptr);
        latencyEvents.cancel();
    }

    // Builds the controller, swaps in the test's graph and registers the result where the passes
    // will find it. Calling it again replaces controller, graph, meters and player, but units
    // keeps growing and the reported node states stay.
    std::shared_ptr<TNGraphController> makeController(bool shared, std::vector<std::shared_ptr<TNEffectModel>> effects = {})
    {
        controller = TNGraphController::make(source, device("Speakers"), shared);
        // Whatever update the new controller asks for runs before the test's graph goes in.
        devices.world.runUntilIdle();
        drainUpdateQueue();
        // Without a remote graph there is no link that could report having nothing new, so by
        // default passes are not held back. The ten-second test sets one of its own.
        onQueue([&] { controller->setRemoteGraph(nullptr); });
        graph = WLGraph::create();
        graph->setUID("graph-under-test");
        meter = named(std::make_shared<WLLevelMeterNode>(), "meter");
        activeMeter = named(std::make_shared<WLLevelMeterNode>(), "active");
        HDXPlayer passthrough;
        player = named(std::make_shared<WLPlayerNode>(passthrough), "passthrough");
        graph->addNode(meter);
        graph->addNode(activeMeter);
        graph->addNode(player);
        TNGraphController::NodeTables tables;
        // Both meters are in the table; the state keys further down are what set the source-active
        // meter apart from the one whose levels are delivered.
        tables.meterNodes = {{meterAddress, meter}, {activeAddress, activeMeter}};
        for (size_t index = 0; index < effects.size(); ++index) {
            auto unit = named(std::make_shared<WLAudioUnitNode>(), "unit" + std::to_string(index));
            graph->addNode(unit);
            units.push_back(unit);
            // One unit per effect, named by index: effects[0] owns "unit0", effects[1] owns
            // "unit1". Tests report errors and latencies under these names.
            tables.effectNodes[effects[index]] = {unit};
        }
        // The level meter feeds two targets, its own address and shownAddress, so watching either
        // is a way to want this graph. A shared graph gets no pass-through key, which is why its
        // player's offset is left alone.
        tables.stateKeys = StateKeys{TNMeterTargets(meterAddress, {meterAddress, shownAddress}), activeAddress,
            shared ? std::nullopt : std::optional<std::string>("passthrough")};
        // The copy has to be taken before the move below, since rearm() puts these same tables
        // back later.
        ownTables = tables;
        controller->replaceNodeTables(std::move(tables));
        // Stands in for the fetch of the graph's state. Each call adds one to fetches, which is
        // how the tests tell a pass that read the graph from one that skipped it.
        graph->setStateSource([this]() -> platform::Result<Dictionary> {
            ++fetches;
            std::lock_guard lock(stateMutex);
            return Dictionary{{"nodes", Value(nodeStates)}};
        });
        onQueue([&] {
            controller->setGraph(graph);
            // The passes run over the registered controllers, so this one must be in the table,
            // under the key that matches its kind. It is written on the update queue, as the
            // tests' other changes to the table are.
            TNGraphController::controllers()[shared ? ControllerKey::shared(source) : ControllerKey::forDevice(source, device("Speakers"))]
                = controller;
        });
        return controller;
    }
    // A source's change updates its controller, which makes a graph of its
    // own: the test's graph and tables are put back before each pass.
    void rearm()
    {
        drainUpdateQueue();
        onQueue([&] {
            controller->setGraph(graph);
            controller->replaceNodeTables(ownTables);
        });
    }
    // Replaces the whole state of one node and leaves the others as they were. Reporting an empty
    // dictionary therefore takes back an earlier error or level.
    void report(const std::string& uid, Dictionary state)
    {
        std::lock_guard lock(stateMutex);
        nodeStates.set(Value(uid), Value(std::move(state)));
    }
    static Value levels(std::vector<double> values)
    {
        std::vector<Value> list;
        for (double value : values)
            list.emplace_back(value);
        return Value(Array(std::move(list)));
    }
    template<typename F>
    auto onQueueValue(F&& work)
    {
        return TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }
    template<typename F>
    void onQueue(F&& work)
    {
        TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }
    // One pass of `kind` over every controller, its main-queue part applied and its corrections made.
    void pass(TNGraphController::StateUpdateRequest kind)
    {
        TNGraphController::requestStateUpdate(kind);
        drainUpdateQueue();
        devices.world.runUntilIdle();
        drainUpdateQueue();
    }
    // Moves simulated time on and then waits for update-queue work that came due, so the next
    // check does not race with it.
    void advance(platform::dispatch::Duration duration)
    {
        devices.world.advance(duration);
        drainUpdateQueue();
    }

    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<TestSource> source = std::make_shared<TestSource>("Player");
    const TNMeterAddress meterAddress{"graph-under-test", "meter"};
    const TNMeterAddress activeAddress{"graph-under-test", "active"};
    // Belongs to another graph name than the meter itself: a place where the same levels are
    // shown.
    const TNMeterAddress shownAddress{"Player", "shown"};
    std::shared_ptr<TNGraphController> controller;
    std::shared_ptr<WLGraph> graph;
    std::shared_ptr<WLLevelMeterNode> meter;
    std::shared_ptr<WLLevelMeterNode> activeMeter;
    std::shared_ptr<WLPlayerNode> player;
    std::vector<std::shared_ptr<WLAudioUnitNode>> units;
    TNGraphController::NodeTables ownTables;
    // Atomic because the state source raises it wherever the fetch runs, while the test body reads
    // it.
    std::atomic<int> fetches{0};
    std::mutex stateMutex;
    Dictionary nodeStates;  // Guarded by stateMutex.
    platform::combine::AnyCancellable latencyEvents;
    std::atomic<int> latencyEventCount{0};
};

} // namespace

TEST_F(GraphStatePassTest, TheMetersGetTheLoudestOfEachListAndNeverTheSourceActiveLevels)
{
    makeController(false);
    struct Row {
        const char* name;
        std::vector<double> peaks;
        std::vector<double> rms;
        std::vector<double> activePeaks;
        float peak;
        float rms_;
        bool sourceActive;
    };
    // Peak and RMS are each reduced to their largest entry, so 0.2, 0.7, 0.5 gives 0.7 and 0.1,
    // 0.3 gives 0.3. In the last row 0.4 is reported by the source-active meter alone: the source
    // becomes active, yet the delivered levels stay 0.
    const std::vector<Row> rows = {
        {"the loudest of three", {0.2, 0.7, 0.5}, {0.1, 0.3}, {}, 0.7f, 0.3f, true},
        {"empty lists give 0", {}, {}, {}, 0.0f, 0.0f, false},
        {"silence marks nothing active", {0.0, 0.0}, {0.0}, {0.0}, 0.0f, 0.0f, false},
        {"only the source-active meter plays", {}, {}, {0.4}, 0.0f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Activity from the row before would otherwise carry over and make the rows that expect an
        // inactive source fail.
        source->tapActivity()->reset();
        report("meter", {{"peakLevels", levels(row.peaks)}, {"rmsLevels", levels(row.rms)}});
        report("active", {{"peakLevels", levels(row.activePeaks)}, {"rmsLevels", levels(row.activePeaks)}});
        rearm();
        // Marks the full pass as due, as an update of the controller would.
        onQueue([&] { controller->setNeedsFullStatePass(true); });
        pass(TNGraphController::StateUpdateRequest::all);
        const auto delivered = sink->take();
        ASSERT_EQ(delivered.size(), 1U) << "one delivery, for the level meter alone";
        EXPECT_FLOAT_EQ(delivered[0].first.peak, row.peak);
        EXPECT_FLOAT_EQ(delivered[0].first.rms, row.rms_);
        // No row reports any clipping, so the value stays 0 throughout.
        EXPECT_FLOAT_EQ(delivered[0].first.clip, 0.0f);
        EXPECT_EQ(delivered[0].second.graph, meterAddress);
        EXPECT_EQ(source->tapActivity()->isActive(), row.sourceActive);
    }
    // Four rows with one pass each make four batches, and every batch that was begun was also
    // ended.
    EXPECT_EQ(sink->begun.load(), 4);
    EXPECT_EQ(sink->ended.load(), 4);
}

TEST_F(GraphStatePassTest, AMeterPassFetchesOnlyTheMetersOfWatchedGraphs)
{
    makeController(false);
    report("meter", {{"peakLevels", levels({0.5})}});
    // Nobody watches: the graph is left alone, the batch still runs.
    pass(TNGraphController::StateUpdateRequest::meters);
    EXPECT_EQ(fetches.load(), 0);
    EXPECT_EQ(sink->begun.load(), 1);
    EXPECT_TRUE(sink->take().empty());
    {
        std::lock_guard lock(sink->mutex);
        // Watching the secondary target is enough. The level meter's own address is still
        // unwatched, so the fetch that follows shows that a graph counts as watched through any
        // address it feeds.
        sink->watched = shownAddress;
    }
    pass(TNGraphController::StateUpdateRequest::meters);
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_EQ(sink->take().size(), 1U);
    // A meter pass changes nothing of the full pass's: no snapshot, the flag kept.
    EXPECT_EQ(latencyEventCount.load(), 0);
    // The flag was already up after makeController(), and only a full pass takes it down.
    EXPECT_TRUE(onQueueValue([&] { return controller->needsFullStatePass(); }));
}

TEST_F(GraphStatePassTest, AGraphWithNothingNewIsReadEveryTenSecondsInFullAndEverySecondForMeters)
{
    makeController(false);
    {
        std::lock_guard lock(sink->mutex);
        sink->watched = shownAddress;
    }
    // A link to the daemon that is up and has nothing new: an empty graph
    // under the same uid, whose runner has no state to tell of.
    auto linked = WLGraph::create();
    linked->setUID(graph->uid());
    // The remote graph is built from the empty graph but shares the tested graph's uid. Fetches
    // are still counted at the tested graph's own state source.
    auto remote = WLRemoteGraph::initWithGraph(linked);
    ASSERT_TRUE(remote);
    remote->setClient(daemon.client);
    ASSERT_TRUE(daemon.client->createGraph(remote.get()).ok());
    ASSERT_TRUE(remote->connect().ok());
    remote->clearNewState();
    onQueue([&] { controller->setRemoteGraph(remote); });
    // A precondition for the steps: with new state pending, a pass would have a reason to read and
    // the time limits would not show.
    ASSERT_FALSE(remote->hasNewState());

    struct Step {
        const char* name;
        platform::dispatch::Duration after;
        TNGraphController::StateUpdateRequest kind;
        bool reads;
    };
    using K = TNGraphController::StateUpdateRequest;
    // The delays add up to 0, 3, 3, 3.5, 4, 9.9 and 10 seconds. The full pass at 9.9 s is skipped
    // and the one at 10 s reads, counted from the full read at 0; the meter reads at 3 s and 4 s
    // do not restart that count. Meter passes keep their own one-second limit: 3.5 s is too early,
    // 4 s is not.
    const std::vector<Step> steps = {
        {"the first full pass after an update", 0s, K::all, true},
        {"3 s later", 3s, K::all, false},
        {"a meter pass, the first", 0s, K::meters, true},
        {"a meter pass 0.5 s later", 500ms, K::meters, false},
        {"a meter pass 1 s after the last", 500ms, K::meters, true},
        {"9.9 s after the full pass", 5900ms, K::all, false},
        {"10 s after it", 100ms, K::all, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        advance(step.after);
        const int before = fetches.load();
        // The daemon's runner tells of new state on its own threads as it
        // likes; the news is taken as read just before the pass looks.
        onQueue([&] {
            remote->clearNewState();
            TNGraphController::runStatePasses(step.kind);
        });
        EXPECT_EQ(fetches.load() - before, step.reads ? 1 : 0);
    }
    // The full reads in the steps have taken the flag down, so the next check starts from a known
    // state.
    EXPECT_FALSE(onQueueValue([&] { return controller->needsFullStatePass(); }));
    // An update asks for the next full pass at once.
    onQueue([&] { controller->setNeedsFullStatePass(true); });
    int before = fetches.load();
    onQueue([&] {
        remote->clearNewState();
        TNGraphController::runStatePasses(K::all);
    });
    EXPECT_EQ(fetches.load() - before, 1);
    EXPECT_FALSE(onQueueValue([&] { return controller->needsFullStatePass(); }));
    // A link that is down never holds a pass back.
    remote->disconnect();
    before = fetches.load();
    pass(K::all);
    pass(K::all);
    pass(K::meters);
    pass(K::meters);
    // Two full and two meter passes follow each other without any advance of time, and each one
    // reads: four fetches.
    EXPECT_EQ(fetches.load() - before, 4);
    // The controller lets go of the link before the daemon is told to delete the graph behind it.
    onQueue([&] { controller->setRemoteGraph(nullptr); });
    (void)daemon.client->deleteGraph(&graph->uid());
}

TEST_F(GraphStatePassTest, NodeErrorsAreToldOncePerCodeAndOnlyToTheirEffects)
{
    auto first = std::make_shared<CountingEffect>();
    auto second = std::make_shared<CountingEffect>();
    makeController(false, {first, second});
    // A node that belongs to no effect: its error is dropped.
    auto stray = named(std::make_shared<WLAudioUnitNode>(), "stray");
    graph->addNode(stray);
    struct Row {
        const char* name;
        const char* firstError;
        const char* strayError;
        int firstTold;
    };
    // The counts are running totals. A new message gives 1, the same message again leaves it at 1,
    // another message makes 2, and an error that goes away tells nothing, so it stays 2.
    const std::vector<Row> rows = {
        {"an error", "The unit refused its settings", "No unit x could be opened", 1},
        {"the same error again", "The unit refused its settings", "No unit x could be opened", 1},
        {"another error", "No unit y could be opened", nullptr, 2},
        {"the error goes", nullptr, nullptr, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without an error reports an empty state, which removes the error of the row
        // before.
        report("unit0", row.firstError ? Dictionary{{"error", Value(std::string(row.firstError))}} : Dictionary{});
        report("stray", row.strayError ? Dictionary{{"error", Value(std::string(row.strayError))}} : Dictionary{});
        onQueue([&] { controller->setNeedsFullStatePass(true); });
        pass(TNGraphController::StateUpdateRequest::all);
        EXPECT_EQ(first->told, row.firstTold);
        // The second effect's unit reports nothing here, so a count above 0 would mean that an
        // error of unit0 or of the stray node had reached the wrong effect.
        EXPECT_EQ(second->told, 0);
        if (row.firstError) {
            ASSERT_TRUE(first->nodeError());
            EXPECT_EQ(first->nodeError()->error().message, row.firstError);
        }
    }
    // An effect that has left its source is no longer in the node tables: nothing is told.
    auto tables = controller->nodeTables();
    // This is an edited copy of the tables, which takes effect once it is handed back. The unit
    // itself stays in the graph and still reports, so silence must come from the missing table
    // entry.
    tables.effectNodes.erase(second);
    controller->replaceNodeTables(tables);
    report("unit1", {{"error", Value(std::string("The unit refused its settings"))}});
    onQueue([&] { controller->setNeedsFullStatePass(true); });
    pass(TNGraphController::StateUpdateRequest::all);
    EXPECT_EQ(second->told, 0);
}

TEST_F(GraphStatePassTest, OneLatencyEventPerPassThatChangedALatency)
{
    auto first = std::make_shared<CountingEffect>();
    auto second = std::make_shared<CountingEffect>();
    // A shared graph hosts the source's effects, so its units report their latencies.
    makeController(true, {first, second});
    struct Row {
        const char* name;
        double firstLatency;
        double secondLatency;
        int events;
    };
    // Two latencies changing in one pass still give one event. The third row moves only the first
    // unit, from 0.002 to 0.003, and that is enough for another.
    const std::vector<Row> rows = {
        {"both change", 0.002, 0.004, 1},
        {"nothing changes", 0.002, 0.004, 0},
        {"one changes", 0.003, 0.004, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        report("unit0", {{"latency", Value(row.firstLatency)}});
        report("unit1", {{"latency", Value(row.secondLatency)}});
        onQueue([&] { controller->setNeedsFullStatePass(true); });
        // Taken right before the pass, so events from setting up the controller or from earlier
        // rows are not counted.
        const int before = latencyEventCount.load();
        pass(TNGraphController::StateUpdateRequest::all);
        EXPECT_EQ(latencyEventCount.load() - before, row.events);
        EXPECT_DOUBLE_EQ(first->latency, row.firstLatency);
        EXPECT_DOUBLE_EQ(second->latency, row.secondLatency);
    }
}

TEST_F(GraphStatePassTest, ThePassThroughOffsetIsCorrectedBeyondItsToleranceOnly)
{
    // The test source has no effects and no hop: its player's offset belongs at 0.
    struct Row {
        const char* name;
        bool shared;
        double offset;
        double after;
    };
    // An offset of 0.0001 s is beyond the tolerance and goes to 0, while 0.00004 s is within it
    // and is kept as it is. The shared graph keeps even 0.0001 s, because its state keys name no
    // pass-through player.
    const std::vector<Row> rows = {
        {"0.0001 s off", false, 0.0001, 0.0},
        {"0.00004 s off", false, 0.00004, 0.00004},
        {"a shared graph", true, 0.0001, 0.0001},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeController(row.shared);
        HDXPlayer offset = player->player();
        // The player value is fetched, changed and set back on the node, which gives the pass
        // something to correct.
        offset.setSyncOffset(row.offset);
        player->setPlayer(offset);
        pass(TNGraphController::StateUpdateRequest::all);
        EXPECT_DOUBLE_EQ(player->player().syncOffset(), row.after);
        // Passes run over every registered controller, and a shared one has another key than a
        // device's. Without this the controller of an earlier row would still take part in the
        // next row's pass.
        onQueue([] { TNGraphController::controllers().clear(); });
    }
}

TEST_F(GraphStatePassTest, AnOffsetThatMovedSinceTheSnapshotIsNotCorrected)
{
    makeController(false);
    HDXPlayer offset = player->player();
    offset.setSyncOffset(0.0002);
    player->setPlayer(offset);
    // Moved between the snapshot (0.001) and the correction: left as it is now.
    onQueue([&] { controller->applyPassthroughSyncOffset("passthrough", 0.001, 0.0); });
    EXPECT_DOUBLE_EQ(player->player().syncOffset(), 0.0002);
    // Now the offset given as the snapshot's, 0.0002, equals the one the player has, so the
    // correction goes through and sets it to 0.
    onQueue([&] { controller->applyPassthroughSyncOffset("passthrough", 0.0002, 0.0); });
    EXPECT_DOUBLE_EQ(player->player().syncOffset(), 0.0);
}

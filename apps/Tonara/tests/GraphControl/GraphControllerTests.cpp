/*
 * Follows single graph controllers from creation through queued updates to release, and checks the
 * values they are built from: sample rates, channel counts, identifiers and meter addresses. A
 * source change queues an update on the update queue, the update asks the installed assembly for a
 * component, and the daemon's log shows which graph requests came of it. Releasing a controller
 * deletes its graph and fades its meters, whichever thread lets go of it. Tests drain the update
 * queue before they read the effects of queued work, and run the simulated world until idle where
 * work also passes through the main queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

#include "GraphControlTesting.h"
#include "HDXDevice.h"
#include "TNGraphConfigFingerprint.h"
#include "TNGraphIdentifiers.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

using namespace graphtesting;

namespace {

// Holds the update queue until released, so that work queued meanwhile waits.
// The held work shares its state rather than pointing at the gate: once opened,
// the gate may be gone before the queue thread wakes and reads the flag.
class QueueGate {
public:
    // Returns once the queue thread is inside the held block, so work queued after construction is
    // sure to wait behind it.
    QueueGate()
        : m_state(std::make_shared<State>())
    {
        TNGraphController::updateQueue()->async([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            // Waiting gives up the mutex, which lets the constructor see the entered flag and
            // open() set the other one.
            state->changed.wait(lock, [&] { return state->open; });
        });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [this] { return m_state->entered; });
    }
    // Leaving the scope frees the queue even when an assertion returns early. Opening a second
    // time does no harm.
    ~QueueGate() { open(); }
    QueueGate(const QueueGate&) = delete;
    QueueGate& operator=(const QueueGate&) = delete;

    void open()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    // Both flags are read and written under the mutex, and each goes from false to true once.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> m_state;
};

// The graph exists in this process only; the daemon learns of it when a test calls createGraph.
std::shared_ptr<WLGraph> graphWithUID(const std::string& uid)
{
    auto graph = WLGraph::create();
    graph->setUID(uid);
    return graph;
}

} // namespace

TEST(GraphControllerNormalisation, SampleRatesAreClampedAndChannelCountsMadeEven)
{
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Rates are held between 44100 and 192000, and those inside pass unchanged. NaN compares false
    // with everything, so it needs its own row: it must come out as 44100 and not slip through the
    // limits.
    const struct {
        double rate;
        double clamped;
    } rates[] = {{0, 44100}, {22050, 44100}, {44100, 44100}, {48000, 48000}, {96000, 96000}, {192000, 192000},
        {192001, 192000}, {384000, 192000}, {-1, 44100}, {notANumber, 44100},
        {std::numeric_limits<double>::infinity(), 192000}, {-std::numeric_limits<double>::infinity(), 44100}};
    for (const auto& c : rates) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(TNGraphController::clampedGraphSampleRate(c.rate), c.clamped);
    }
    // Counts are at least 2, and odd ones go up by one, so 5 gives 6. UINT32_MAX is odd and
    // rounding it up would wrap to 0, so it and anything larger give the highest even value,
    // UINT32_MAX - 1.
    const struct {
        int64_t count;
        uint32_t normalised;
    } counts[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 6}, {7, 8}, {8, 8},
        {int64_t(UINT32_MAX), UINT32_MAX - 1}, {int64_t(UINT32_MAX) + 7, UINT32_MAX - 1}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(TNGraphController::normalizedGraphChannelCount(c.count), c.normalised);
    }
}

TEST_F(GraphControlTest, NewControllerHasNoGraphAndDescribesItself)
{
    auto music = std::make_shared<TestSource>("Music/Radio");
    auto speakers = device("Speakers");
    auto controller = TNGraphController::make(music, speakers, false);
    // A shared controller is still made with a device. The device appears in its description but
    // plays no part in its graph UID.
    auto shared = TNGraphController::make(music, speakers, true);

    EXPECT_EQ(controller->graph(), nullptr);
    EXPECT_EQ(controller->remoteGraph(), nullptr);
    EXPECT_FALSE(controller->lastAppliedGraphFingerprint());
    EXPECT_FALSE(controller->workgroupUID());
    EXPECT_FALSE(controller->stateKeys());
    EXPECT_FALSE(controller->updatePending());
    EXPECT_TRUE(controller->needsFullStatePass());
    EXPECT_EQ(controller->lastFullStatePass(), 0);
    EXPECT_EQ(controller->lastMeterStatePass(), 0);
    EXPECT_EQ(controller->workgroupDevice(), speakers);
    EXPECT_TRUE(controller->nodeTables().sourceNodes.empty());
    EXPECT_NE(controller->uuid(), shared->uuid());

    const std::string reference = speakers->reference().string();
    const std::string uuidForm = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    // Puts a backslash before each regex special character, so a device reference containing "a.b"
    // is matched as "a\.b" and the dot stands for itself.
    const auto quoted = [](const std::string& text) { return std::regex_replace(text, std::regex(R"([\^$.|?*+()\[\]{}\\])"), R"(\$&)"); };
    EXPECT_TRUE(std::regex_match(controller->description(),
        std::regex("TNGraphController<" + uuidForm + "-Music/Radio-" + quoted(reference) + ">")))
        << controller->description();
    EXPECT_TRUE(std::regex_match(shared->description(),
        std::regex("TNGraphController<shared-" + uuidForm + "-Music/Radio-" + quoted(reference) + ">")))
        << shared->description();
    EXPECT_NE(controller->description().find(controller->uuid().uuidString()), std::string::npos);

    EXPECT_EQ(controller->graphUID(), graphUIDFor(*speakers, *music));
    EXPECT_EQ(shared->graphUID(), sharedGraphUIDFor(*music));
}

TEST_F(GraphControlTest, IdentifiersOfDevicesAndSources)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto otherSpeakers = device("Speakers2");
    // The two devices must share a name, or the differing UIDs below would not show that the
    // device reference takes part in them.
    ASSERT_EQ(speakers->name(), otherSpeakers->name());

    EXPECT_NE(graphUIDFor(*speakers, *music), graphUIDFor(*otherSpeakers, *music));
    EXPECT_NE(holderGraphUIDFor(*speakers), holderGraphUIDFor(*otherSpeakers));
    EXPECT_EQ(graphUIDFor(*speakers, *music),
        graphUIDFor(TNGraphDeviceIdentity{"Speakers", speakers->reference().string()}, {"Music", music->uid()}));
    // Leaving out the source means the system output source, whose identity is spelled out in the
    // next check.
    EXPECT_EQ(graphUIDFor(*speakers), graphUIDFor(*speakers, *TNModelSource::output()));
    EXPECT_EQ(graphUIDFor(*speakers),
        graphUIDFor(TNGraphDeviceIdentity{"Speakers", speakers->reference().string()}, {"Output", "SystemOutputUUID"}));
    EXPECT_EQ(nodeIDWithDevice(*music, *speakers, "levelMeter", ""),
        nodeIDWithDevice(graphIdentity(*music), graphIdentity(*speakers), "levelMeter", ""));
    EXPECT_EQ(deviceScopedNodeLocalID("player", *speakers),
        "player-Speakers-" + uidHash(speakers->reference().string()));
}

TEST_F(GraphControlTest, TenChangesInARowQueueOneUpdate)
{
    auto music = std::make_shared<TestSource>("Music");
    auto controller = TNGraphController::make(music, device("Speakers"), false);
    {
        // With the queue held, no update can start between the ten changes, so they must fold into
        // one. The gate has to close its scope before the drain, which would otherwise wait for
        // ever behind the held block.
        QueueGate gate;
        for (int i = 0; i < 10; ++i)
            controller->modelDidChange();
        EXPECT_TRUE(controller->updatePending());
        EXPECT_EQ(assembly.count(), 0U);
    }
    drainUpdateQueue();
    EXPECT_EQ(assembly.count(), 1U);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(controller->updatePending());

    // The flag is cleared before the update starts: a change during it queues one more.
    std::atomic<int> described{0};
    // This replaces the counting assembly, so from here on updates are counted by the local
    // counter.
    TNGraphAssembly changing;
    changing.graphComponent = [&](TNModelSource&, const std::shared_ptr<HDXDevice>&, bool, double) -> std::optional<WLGraphComponent> {
        // Only the first update makes a change. Without this condition each update would queue the
        // next and they would never end.
        if (described++ == 0)
            controller->modelDidChange();
        return std::nullopt;
    };
    TNGraphAssembly::install(std::move(changing));
    controller->modelDidChange();
    drainUpdateQueue();
    // The update queued from within the first one may land behind the first drain's block, so a
    // second drain is needed to be sure it has run.
    drainUpdateQueue();
    EXPECT_EQ(described, 2);
    // One request came from the first part of the test and two from the updates here.
    EXPECT_EQ(requests, 3);
}

TEST_F(GraphControlTest, SourceChangesReachTheControllerUntilItGoes)
{
    auto music = std::make_shared<TestSource>("Music");
    auto controller = TNGraphController::make(music, device("Speakers"), false);
    music->setName("Music 2");
    drainUpdateQueue();
    EXPECT_EQ(assembly.smoothings(), std::vector<double>{0.1});
    {
        // The assembly's list is written on the update queue, so reading it directly takes the
        // same mutex as its own accessors.
        std::lock_guard lock(assembly.mutex);
        EXPECT_EQ(assembly.asked.at(0).first, music.get());
    }

    // Made off the main thread, the controller registers from the main queue.
    std::shared_ptr<TNGraphController> madeOnQueue;
    auto airPods = device("AirPods");
    TNGraphController::updateQueue()->async([&] { madeOnQueue = TNGraphController::make(music, airPods, false); });
    drainUpdateQueue();
    music->setName("Music 3");
    drainUpdateQueue();
    // Only the first controller answered the rename, taking the count from 1 to 2. The second is
    // not yet registered for changes because the main queue has not run.
    EXPECT_EQ(assembly.count(), 2U);
    devices.world.runUntilIdle();
    music->setName("Music 4");
    drainUpdateQueue();
    // Both controllers are registered now, so one rename adds two updates, from 2 to 4.
    EXPECT_EQ(assembly.count(), 4U);

    controller.reset();
    // The second controller is released on the update queue, as it was made there, and the world
    // then runs so that anything left to the main queue is done before the last rename.
    TNGraphController::updateQueue()->async([&] { madeOnQueue.reset(); });
    drainUpdateQueue();
    devices.world.runUntilIdle();
    music->setName("Music 5");
    drainUpdateQueue();
    EXPECT_EQ(assembly.count(), 4U);
}

TEST_F(GraphControlTest, AFailedUpdateIsLoggedWithTheController)
{
    daemon.control({{"command", "refuseNextGraph"}, {"message", "config not valid"}});
    auto controller = TNGraphController::make(std::make_shared<TestSource>("Music"), device("Speakers"), false);
    // Calls the update directly on its queue instead of through a source change, so the refusal
    // armed above meets this controller's graph.
    TNGraphController::updateQueue()->sync([&] { controller->update(); });
    EXPECT_EQ(debugLines("update error:"),
        std::vector<std::string>{"update error:config not valid [" + controller->description() + "]\n"});
}

TEST_F(GraphControlTest, StopAndDeleteClearsTheGraphWhateverTheDaemonSays)
{
    struct Case {
        const char* name;
        bool hasGraph;
        bool refuses;
    };
    // The refusal in the last case needs no special setting: the graph is never created at the
    // daemon, which therefore answers the delete with "graph not found".
    const Case cases[] = {{"no graph", false, false}, {"a graph deleted", true, false}, {"a refused delete", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto music = std::make_shared<TestSource>("Music");
        auto controller = TNGraphController::make(music, device("Speakers"), false);
        // The state keys must outlive the graph, since a later release takes from them which
        // meters to fade.
        const StateKeys keys{TNMeterTargets(*music, device("Speakers")), std::nullopt, std::string("player")};
        controller->replaceNodeTables({{}, {}, {}, keys});
        std::shared_ptr<WLGraph> graph;
        if (c.hasGraph) {
            graph = graphWithUID(controller->graphUID());
            controller->setGraph(graph);
            controller->setRemoteGraph(WLRemoteGraph::initWithGraph(graph));
            controller->setLastAppliedGraphFingerprint("fingerprint");
            if (!c.refuses) {
                ASSERT_TRUE(daemon.client->createGraph(controller->remoteGraph().get()));
            }
        }
        (void)daemon.takeRequests();
        controller->stopAndDeleteGraph();

        EXPECT_EQ(controller->graph(), nullptr);
        EXPECT_EQ(controller->remoteGraph(), nullptr);
        EXPECT_FALSE(controller->lastAppliedGraphFingerprint());
        EXPECT_EQ(controller->stateKeys(), keys);
        // Hides the fixture's counter of the same name. These are the daemon's logged requests,
        // not the update requests.
        const auto requests = daemon.takeRequests();
        if (c.hasGraph) {
            ASSERT_EQ(requests.size(), 1U);
            EXPECT_EQ(requests[0], (GraphRequest{4893, controller->graphUID(), c.refuses ? "graph not found" : ""}));
            // The test keeps its own reference to the graph, so it can still be examined after the
            // controller has dropped it.
            EXPECT_FALSE(graph->isRunning());
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
}

TEST_F(GraphControlTest, AReleaseOnTheUpdateQueueDeletesItsGraphInline)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto controller = TNGraphController::make(music, speakers, false);
    const std::string uid = controller->graphUID();
    controller->setGraph(graphWithUID(uid));
    controller->setLastAppliedGraphFingerprint("fingerprint");

    controller->setRemoteGraph(WLRemoteGraph::initWithGraph(controller->graph()));
    ASSERT_TRUE(daemon.client->createGraph(controller->remoteGraph().get()));
    (void)daemon.takeRequests();

    // Before the block ends, while the queue is still busy with it.
    bool heldWhenReleased = true;
    TNGraphController::updateQueue()->async([&] {
        controller.reset();
        // Asked inside the same block: a delete that was merely queued could not have run yet, and
        // the daemon would still hold the graph.
        heldWhenReleased = daemon.holds(uid);
    });
    drainUpdateQueue();
    EXPECT_FALSE(heldWhenReleased);
    EXPECT_EQ(daemon.takeDeletes(), std::vector<std::string>{uid});
    // Without state keys the meters of the source on the device fade.
    EXPECT_EQ(fadedTargets(), std::vector<TNMeterTargets>{TNMeterTargets(*music, speakers)});
    const auto deinit = debugLines("TNGraphController<");
    ASSERT_EQ(deinit.size(), 1U);
    EXPECT_NE(deinit[0].find(" deinit:" + speakers->description() + "\n"), std::string::npos);
}

TEST_F(GraphControlTest, AReleaseElsewhereDeletesOnTheUpdateQueueAndFadesItsMeters)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto controller = TNGraphController::make(music, speakers, false);
    // This UID differs from the one the controller would derive, which shows that the delete names
    // the graph actually set.
    controller->setGraph(graphWithUID("WLGraph:made elsewhere"));
    // These addresses belong to no real source or device, so seeing them faded proves that they
    // came from the state keys and were not worked out afresh.
    const TNMeterTargets targets({"graph", "meter"}, {{"graph", "candidate"}});
    controller->replaceNodeTables({{}, {}, {}, StateKeys{targets, std::nullopt, std::nullopt}});
    (void)daemon.takeRequests();
    // Released on the test's own thread with no drain afterwards, so the release itself has to
    // wait for the work on the update queue.
    controller.reset();

    // Done by the time the release returns.
    EXPECT_EQ(daemon.takeDeletes(), std::vector<std::string>{"WLGraph:made elsewhere"});
    EXPECT_EQ(fadedTargets(), std::vector<TNMeterTargets>{targets});
}

TEST_F(GraphControlTest, AReleaseResetsTheInputSourcesTapActivityOnly)
{
    auto input = TNModelSource::input();
    auto music = std::make_shared<TestSource>("Music");
    auto inputTracker = TNAudioTapActivityTracker::create(10);
    auto musicTracker = TNAudioTapActivityTracker::create(10);
    // The input source is shared by the whole process, so its tracker is put back at the end for
    // later tests.
    auto previousInputTracker = input->tapActivity();
    input->setTapActivity(inputTracker);
    music->setTapActivity(musicTracker);
    inputTracker->setActive();
    musicTracker->setActive();
    devices.world.runUntilIdle();
    ASSERT_TRUE(inputTracker->isActive());
    ASSERT_TRUE(musicTracker->isActive());

    auto controller = TNGraphController::make(input, device("Mic", true), false);
    // Both sources are entered with empty node sets, so the only difference the release can act on
    // is which source it is.
    controller->replaceNodeTables({{{input, {}}, {music, {}}}, {}, {}, std::nullopt});
    TNGraphController::updateQueue()->async([&] { controller.reset(); });
    drainUpdateQueue();
    devices.world.runUntilIdle();
    EXPECT_FALSE(inputTracker->isActive());
    EXPECT_TRUE(musicTracker->isActive());
    input->setTapActivity(previousInputTracker);
}

// One thread replaces the tables while another reads them. Each replacement is consistent in
// itself, so a mixture of two shows up as a mismatch: two meter nodes beside the player key "3",
// for instance.
TEST_F(GraphControlTest, NodeTablesAreReadWholeWhileReplaced)
{
    auto music = std::make_shared<TestSource>("Music");
    auto controller = TNGraphController::make(music, device("Speakers"), false);
    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto tables = controller->nodeTables();
            // Before the first replacement there are no state keys, and so no expected count to
            // compare with.
            if (!tables.stateKeys)
                continue;
            // Every replacement holds as many meter nodes as its player key says.
            const size_t expected = std::stoul(*tables.stateKeys->passthroughPlayerUID);
            if (tables.meterNodes.size() != expected || tables.sourceNodes.size() != 1 ||
                tables.sourceNodes.begin()->second.size() != expected % 3)
                ++torn;
            // Each accessor takes its own reading, perhaps from different replacements, so the
            // sizes are checked against their upper limits and not against each other.
            if (controller->meterNodes().size() > 3 || controller->effectNodes().size() > 1)
                ++torn;
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        TNGraphController::NodeTables tables;
        // Runs through 0, 1, 2, 3, which gives 0, 1, 2, 0 source nodes, so neighbouring rounds
        // differ in their meter count.
        const int meters = round % 4;
        for (int i = 0; i < meters; ++i)
            tables.meterNodes[{"graph", "meter" + std::to_string(i)}] = std::make_shared<WLLevelMeterNode>();
        // Indexing creates the entry even when no node follows, which keeps the source count at 1
        // as the reader expects.
        auto& sourceNodes = tables.sourceNodes[music];
        for (int i = 0; i < meters % 3; ++i)
            sourceNodes.insert(std::make_shared<WLSourceNode>());
        tables.effectNodes[nullptr].insert(std::make_shared<WLLevelMeterNode>());
        tables.stateKeys = StateKeys{TNMeterTargets({"g", "n"}, {}), std::nullopt, std::to_string(meters)};
        controller->replaceNodeTables(std::move(tables));
    }
    // The reader uses this function's locals by reference, so it must be stopped and joined before
    // the result is read and they go out of scope.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(GraphControlTest, MeterAddressesNameTheSourcesMeterNodes)
{
    // The spaces and the slash are there to test clean-up: the source's graph UID contains
    // "Music-Radio", trimmed and with a dash.
    auto music = std::make_shared<TestSource>(" Music/Radio ");
    auto speakers = device("Speakers");
    const TNMeterAddress level = TNMeterAddress::levelMeter(*music, *speakers);
    const struct {
        const char* name;
        TNMeterAddress address;
        std::string graphUID;
        std::string nodeUID;
    } cases[] = {
        {"the source whatever the device", TNMeterAddress::forSource(*music), "TNSource:Music-Radio::" + music->uid(), "levelMeter"},
        {"the level meter on a device", level, graphUIDFor(*speakers, *music), nodeIDWithDevice(*music, *speakers, "levelMeter", "")},
        {"the source-active meter", TNMeterAddress::sourceActiveMeter(*music, *speakers), graphUIDFor(*speakers, *music),
            nodeIDWithDevice(*music, *speakers, "sourceActiveMeter", "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.address.graphUID, c.graphUID);
        EXPECT_EQ(c.address.nodeUID, c.nodeUID);
        EXPECT_EQ(c.address.text(), "graph://" + c.graphUID + "/" + c.nodeUID);
    }
    // Without a selected device the source is heard on the device itself.
    const TNMeterTargets targets(*music, speakers);
    EXPECT_EQ(targets.graph, level);
    // The order matters, with the source's own address first. The level meter appears twice
    // because repeated candidates are kept.
    EXPECT_EQ(targets.candidates, (std::vector<TNMeterAddress>{TNMeterAddress::forSource(*music), level, level}));
}

/*
 * Runs a graph controller's update against the test daemon and checks both ends: the requests that
 * arrived there, and the graph, link and fingerprint the controller holds afterwards. A test
 * changes the gain, the workgroup, the latency mode or the daemon's next answer, then calls
 * update(), which works on the update queue and reads those values through the installed layout.
 * In the request lists 4891 creates a graph, 4892 updates it in place and 4893 deletes it.
 * takeRequests() empties the record as it returns it, so a leftover request would count against
 * the next step.
 */
#include <gtest/gtest.h>

#include <functional>

#include "GraphControlTesting.h"
#include "HDXDevice.h"
#include "TNAudio.h"
#include "TNGraphIdentifiers.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "WLVolumeNode.h"

using namespace graphtesting;

namespace {

// Graph control against the daemon stand-in, each source described as one
// gain node and its level meter, the workgroup given by the test.
class GraphUpdateTest : public GraphControlTest {
public:
    GraphUpdateTest()
    {
        TNGraphAssembly layout;
        // The gain is read anew on each call, so a test that stores a new value sees it at its
        // next update without installing the layout again.
        layout.graphComponent = [this](TNModelSource& source, const std::shared_ptr<HDXDevice>& device, bool, double)
            -> std::optional<WLGraphComponent> {
            WLGraphComponent gainNode(std::make_shared<WLVolumeNode>());
            gainNode.id("gain").parameters().set("gain", gain.load());
            WLGraphComponent meter(std::make_shared<WLLevelMeterNode>());
            // The meter node takes its id from the source's meter address on this device, which is
            // how an update can find the node again and enter it in its meter table.
            meter.id(TNMeterAddress::levelMeter(source, *device).nodeUID);
            return Chain({gainNode, meter});
        };
        layout.workgroupIdentifier = [this](const std::shared_ptr<HDXDevice>&, std::optional<std::pair<uint32_t, double>>) {
            std::lock_guard lock(workgroupMutex);
            return workgroup;
        };
        TNGraphAssembly::install(std::move(layout));
        latencyMode = TNAudio::shared()->latencyMode();
    }
    ~GraphUpdateTest() override
    {
        // Queued updates are finished first, while gain and workgroup still exist for the layout's
        // callbacks; then the controllers are dropped on the queue that works with them.
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        TNAudio::shared()->setLatencyMode(latencyMode);
    }

    platform::Result<void> update(const std::shared_ptr<TNGraphController>& controller)
    {
        platform::Result<void> result;
        // sync returns after the block has run, so result may be captured by reference and the
        // caller can look at the controller and the daemon straight away.
        TNGraphController::updateQueue()->sync([&] { result = controller->updateWithModel(*controller->model(), 0.1); });
        return result;
    }
    void setWorkgroup(std::optional<std::string> uid)
    {
        std::lock_guard lock(workgroupMutex);
        workgroup = std::move(uid);
    }

    std::atomic<float> gain{1.0f};
    std::mutex workgroupMutex;
    std::optional<std::string> workgroup;  // Guarded by workgroupMutex.
    TNAudioLatencyMode latencyMode;
};

} // namespace

TEST_F(GraphUpdateTest, EachChangeOfASourceKeepsUpdatesInPlaceOrReplacesItsGraph)
{
    struct Case {
        const char* name;
        std::optional<std::string> workgroup;
        std::function<void(GraphUpdateTest&, TNModelSource&, TNGraphController&)> change;
        bool replaced;  // else the same graph object, updated in place or left alone
        bool sent;      // for a graph kept: an update went to the daemon
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nothing changed: nothing is sent", std::nullopt, [](auto&, auto&, auto&) { }, false, false, {}},
        {"a volume change updates in place", std::nullopt, [](auto& test, auto&, auto&) { test.gain = 0.5f; }, false, true, {}},
        {"a frame count change without a workgroup", std::nullopt,
            [](auto&, auto&, auto&) { TNAudio::shared()->setLatencyMode(TNAudioLatencyMode::high); }, false, true, {}},
        {"a frame count change within a workgroup", "workgroup:1",
            [](auto&, auto&, auto&) { TNAudio::shared()->setLatencyMode(TNAudioLatencyMode::high); }, false, true, {}},
        {"a rename gives a new uid", std::nullopt, [](auto&, auto& source, auto&) { source.setName("Jazz"); }, true, false,
            {"graph uid changed ", "creating graph "}},
        {"another workgroup", "workgroup:1", [](auto& test, auto&, auto&) { test.setWorkgroup("workgroup:2"); }, true, false,
            {"workgroup changed workgroup:1 -> workgroup:2, recreating graph [", "creating graph "}},
        {"no workgroup any more", "workgroup:1", [](auto& test, auto&, auto&) { test.setWorkgroup(std::nullopt); }, true, false,
            {"workgroup changed workgroup:1 -> nil, recreating graph [", "creating graph "}},
        {"a remote graph no longer connected", std::nullopt,
            [](auto&, auto&, auto& controller) { controller.remoteGraph()->disconnect(); }, true, false, {"creating graph "}},
    };
    auto speakers = device("Speakers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave a high latency mode, half gain or another workgroup behind, so all
        // three are put back before the first update. Starting at medium also makes the switch to
        // high a real change of frame count.
        TNAudio::shared()->setLatencyMode(TNAudioLatencyMode::medium);
        gain = 1.0f;
        setWorkgroup(c.workgroup);
        auto music = std::make_shared<TestSource>("Music");
        auto controller = TNGraphController::make(music, speakers, false);
        // Taken before the change because the uid follows the source's name: after the rename to
        // Jazz the delete must still go to the old uid and the create to the new one. In the other
        // replaced cases both uids are the same.
        const std::string before = graphUIDFor(*speakers, *music);
        ASSERT_TRUE(update(controller));
        ASSERT_TRUE(controller->graph());
        EXPECT_EQ(daemon.takeRequests(), (std::vector<GraphRequest>{{4891, before, ""}}));
        EXPECT_EQ(controller->remoteGraph()->workgroup(), c.workgroup);
        const auto firstGraph = controller->graph();
        const auto firstFingerprint = controller->lastAppliedGraphFingerprint();
        debugger()->clearLines();

        c.change(*this, *music, *controller);
        ASSERT_TRUE(update(controller));

        const std::string after = graphUIDFor(*speakers, *music);
        ASSERT_TRUE(controller->graph());
        EXPECT_TRUE(controller->remoteGraph()->isConnected());
        EXPECT_TRUE(controller->graph()->isRunning());
        EXPECT_EQ(controller->graph()->uid(), after);
        EXPECT_EQ(controller->graph()->frameCount(), TNAudio::shared()->frames());
        EXPECT_TRUE(daemon.holds(after));
        const auto requests = daemon.takeRequests();
        if (c.replaced) {
            EXPECT_NE(controller->graph(), firstGraph);
            // The delete comes before the create. When the uid has not changed, a create sent
            // first could meet the registration still held under it and be refused as a duplicate.
            EXPECT_EQ(requests, (std::vector<GraphRequest>{{4893, before, ""}, {4891, after, ""}}));
        } else {
            EXPECT_EQ(controller->graph(), firstGraph);
            EXPECT_EQ(requests.empty(), !c.sent);
            if (c.sent) {
                EXPECT_EQ(requests, (std::vector<GraphRequest>{{4892, before, ""}}));
            }
            // The fingerprint moves exactly when an update was sent: equal fingerprints with sent
            // false, different ones with sent true.
            EXPECT_EQ(controller->lastAppliedGraphFingerprint() == firstFingerprint, !c.sent);
        }
        std::vector<std::string> lines;
        for (const auto& line : debugger()->lines()) {
            for (const auto& prefix : c.lines) {
                // rfind with position 0 can match at the start of the line only, so this is a
                // prefix test. The prefix is stored rather than the line, which leaves uids out of
                // the comparison but keeps order and number.
                if (line.rfind(prefix, 0) == 0)
                    lines.push_back(prefix);
            }
        }
        EXPECT_EQ(lines, c.lines);
        // Every case names its source Music, so the graph has to leave the daemon here and its
        // delete be taken, or the next case's first request check would find more than one create.
        controller->stopAndDeleteGraph();
        (void)daemon.takeRequests();
    }
}

TEST_F(GraphUpdateTest, TheDaemonsRefusalsOfACreateAndTheOneRetryAfterADuplicate)
{
    struct Case {
        const char* name;
        platform::foundation::Dictionary control;
        bool created;
        std::vector<GraphRequest> requests;  // "U" stands for the graph's uid
        std::string error;
        bool deletingLine;
    };
    // Without a message the daemon refuses with the duplicate text, and without a count it refuses
    // once. A refused create registered nothing, so the delete after it is answered with graph not
    // found; after a failed connect the create had been accepted, and its delete succeeds.
    const Case cases[] = {
        {"a duplicate uid: one delete and one retry", {{"command", "refuseNextGraph"}}, true,
            {{4891, "U", "UID already exists"}, {4893, "U", "graph not found"}, {4891, "U", ""}}, "", true},
        {"the retry refused too: the update fails", {{"command", "refuseNextGraph"}, {"count", 2}}, false,
            {{4891, "U", "UID already exists"}, {4893, "U", "graph not found"}, {4891, "U", "UID already exists"}},
            "UID already exists", true},
        {"another error: no delete, no retry", {{"command", "refuseNextGraph"}, {"message", "config not valid"}}, false,
            {{4891, "U", "config not valid"}}, "config not valid", false},
        {"a failed connect deletes the registration", {{"command", "failNextGraphConnect"}}, false,
            {{4891, "U", ""}, {4893, "U", ""}}, "", false},
    };
    auto speakers = device("Speakers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto music = std::make_shared<TestSource>("Music");
        auto controller = TNGraphController::make(music, speakers, false);
        const std::string uid = controller->graphUID();
        debugger()->clearLines();
        daemon.control(c.control);

        const auto updated = update(controller);

        EXPECT_EQ(bool(updated), c.created);
        // The connect failure has no expected text, so there only the failure itself is checked.
        if (!updated && !c.error.empty()) {
            EXPECT_EQ(updated.error().message, c.error);
        }
        EXPECT_EQ(bool(controller->graph()), c.created);
        EXPECT_EQ(bool(controller->remoteGraph()), c.created);
        EXPECT_EQ(bool(controller->lastAppliedGraphFingerprint()), c.created);
        EXPECT_EQ(daemon.holds(uid), c.created);
        auto expected = c.requests;
        for (auto& request : expected)
            request.uid = uid;
        EXPECT_EQ(daemon.takeRequests(), expected);
        EXPECT_EQ(debugLines("deleting existing graph " + uid + " after duplicate UID [" + controller->description() + "]").size(),
            c.deletingLine ? 1U : 0U);
        EXPECT_EQ(debugLines("graph created ").size(), c.created ? 1U : 0U);
        controller->stopAndDeleteGraph();
        (void)daemon.takeRequests();
    }
}

TEST_F(GraphUpdateTest, ARefusedUpdateInPlaceIsSentAgainByTheNextUpdate)
{
    auto controller = TNGraphController::make(std::make_shared<TestSource>("Music"), device("Speakers"), false);
    const std::string uid = controller->graphUID();
    ASSERT_TRUE(update(controller));
    const auto applied = controller->lastAppliedGraphFingerprint();
    (void)daemon.takeRequests();

    gain = 0.25f;
    daemon.control({{"command", "refuseNextGraphUpdate"}});
    const auto refused = update(controller);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "config not valid");
    // The fingerprint still describes the last update the daemon accepted. Had it moved on with
    // the refused one, the next update would see no difference and the gain of 0.25 would never be
    // sent.
    EXPECT_EQ(controller->lastAppliedGraphFingerprint(), applied);
    EXPECT_EQ(daemon.takeRequests(), (std::vector<GraphRequest>{{4892, uid, "config not valid"}}));

    ASSERT_TRUE(update(controller));
    EXPECT_NE(controller->lastAppliedGraphFingerprint(), applied);
    EXPECT_EQ(daemon.takeRequests(), (std::vector<GraphRequest>{{4892, uid, ""}}));
    ASSERT_TRUE(update(controller));
    EXPECT_TRUE(daemon.takeRequests().empty());
}

TEST_F(GraphUpdateTest, TheSystemOutputSourceHasAnEmptyGraphOffTheCurrentOutput)
{
    struct Case {
        const char* device;
        size_t nodes;
    };
    // Off the current output the graph has no nodes but is registered all the same; on it, the two
    // nodes are the gain and the meter of the layout.
    const Case cases[] = {{"AirPods", 0}, {"Speakers", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        auto controller = TNGraphController::make(TNModelSource::output(), device(c.device), false);
        ASSERT_TRUE(update(controller));
        ASSERT_TRUE(controller->graph());
        EXPECT_EQ(controller->graph()->nodes().size(), c.nodes);
        EXPECT_TRUE(daemon.holds(controller->graphUID()));
        controller->stopAndDeleteGraph();
    }
}

TEST_F(GraphUpdateTest, AnUpdateFindsItsMeterNodesAndReplacesTheStateKeys)
{
    auto music = std::make_shared<TestSource>("Music");
    auto speakers = device("Speakers");
    auto controller = TNGraphController::make(music, speakers, false);
    // Cleared beforehand so that the flag found set below must come from the update.
    controller->setNeedsFullStatePass(false);
    ASSERT_TRUE(update(controller));

    EXPECT_TRUE(controller->needsFullStatePass());
    const auto keys = controller->stateKeys();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->meterTargets, TNMeterTargets(*music, speakers));
    EXPECT_EQ(keys->sourceActiveAddress, TNMeterAddress::sourceActiveMeter(*music, *speakers));
    EXPECT_EQ(keys->passthroughPlayerUID, nodeIDWithDevice(*music, *speakers, "passthroughPlayer", ""));
    const auto meters = controller->meterNodes();
    ASSERT_EQ(meters.size(), 1U);
    EXPECT_EQ(meters.begin()->first, keys->meterTargets.graph);
    EXPECT_EQ(meters.begin()->second, controller->graph()->nodeForUID(keys->meterTargets.graph.nodeUID));
    // The graph has no source node: the table stays empty rather than naming something else.
    EXPECT_TRUE(controller->sourceNodes().empty());

    // A failed update leaves the tables as they were.
    daemon.control({{"command", "refuseNextGraph"}, {"message", "config not valid"}});
    // Deleting the graph makes the next update a create, which is what the daemon was told to
    // refuse. The meter table outlives both the deletion and the failed update.
    controller->stopAndDeleteGraph();
    EXPECT_FALSE(update(controller));
    EXPECT_EQ(controller->meterNodes(), meters);
}

// Domain and text must both match exactly; a trailing period or a small letter is enough to make
// it another error. This decides whether a refused create leads to the delete and retry or fails
// at once.
TEST(GraphUpdateErrors, OnlyTheDaemonsDuplicateTextInItsDomainIsADuplicate)
{
    struct Case {
        platform::Error error;
        bool duplicate;
    };
    const Case cases[] = {
        {{"HDXErrorDomain", -1, "UID already exists"}, true},
        {{"HDXErrorDomain", -1, "UID already exists."}, false},
        {{"HDXErrorDomain", -1, "uid already exists"}, false},
        {{"ORBErrorDomain", -1, "UID already exists"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.domain + " " + c.error.message);
        EXPECT_EQ(TNGraphController::isDuplicateGraphUIDError(c.error), c.duplicate);
    }
}

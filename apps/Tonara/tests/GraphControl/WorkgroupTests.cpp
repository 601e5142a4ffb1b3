// Workgroups: the switch, the identifiers, the workgroup's player and the policy step of a running graph.
#include <gtest/gtest.h>

#include <filesystem>

#include "GraphControlTesting.h"
#include "HDXDevice.h"
#include "HDXGraphConfig.h"
#include "KSAudiodClient.h"
#include "TNGraphAssembly.h"
#include "TNGraphConfigFingerprint.h"
#include "TNWorkgroups.h"
#include "WLGraph.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "platform/Defaults/UserDefaults.h"

using namespace graphtesting;

namespace {

// The tests drive the workgroup functions with controllers and graphs built by hand and check
// which device is named as the workgroup's player. A controller carries a workgroup identifier and
// device; the lookup goes through the registered controllers, or through pending nodes if they are
// given, for a player on that device. The policy step then brings the running graph in line with
// the result and tells the daemon if something changed. The controller registry is shared and is
// used on the update queue, so tests that register controllers clear it when done.
constexpr const char* kOther = "Speakers2";

// Workgroups on for the test, whatever the application's defaults say.
struct WorkgroupsOn {
    WorkgroupsOn() { setWorkgroupsEnabledInstead(true); }
    // The override is taken back in the destructor, so it also ends when a failed assertion
    // returns from the test early.
    ~WorkgroupsOn() { setWorkgroupsEnabledInstead(std::nullopt); }
};

// EXPECT is used here because ASSERT returns without a value and would not compile in a function
// that returns a graph.
std::shared_ptr<WLGraph> graphWith(const std::string& uid, const std::vector<std::shared_ptr<WLNode>>& nodes)
{
    auto graph = WLGraph::create();
    graph->setUID(uid);
    for (const auto& node : nodes)
        EXPECT_TRUE(graph->addNode(node));
    return graph;
}

class WorkgroupTest : public GraphControlTest {
protected:
    // The call comes back once the work has run, so the lambdas can write to locals by reference
    // and the test can read them right after.
    template<typename F> static void onUpdateQueue(F&& work)
    {
        TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }

    // The device reference is what the workgroup lookup compares. The channel mappings stay empty
    // because these tests do not look at the audio itself.
    std::shared_ptr<WLNode> playerOn(const std::string& uid)
    {
        HDXPlayer player;
        player.setUID("player-" + uid);
        player.setDeviceReference(device(uid)->reference());
        player.setChannelMappings(std::vector<HDXChannelMappingPtr> {});
        auto node = std::make_shared<WLPlayerNode>(player);
        (void)node->setUID("player-" + uid);
        return node;
    }

    // A controller of its own source in the workgroup `uid` on `workgroupDevice`, its graph holding `nodes`.
    std::shared_ptr<TNGraphController> add(const std::string& name,
        std::shared_ptr<HDXDevice> workgroupDevice, std::optional<std::string> uid,
        std::vector<std::shared_ptr<WLNode>> nodes, bool shared = false)
    {
        // Each call makes a new source, and the source is part of the registry key. Two
        // controllers on Speakers can therefore stand side by side without replacing each other.
        auto source = std::make_shared<TestSource>(name);
        auto controller = TNGraphController::make(source, device("Speakers"), shared);
        // The controller itself is made for Speakers in every case; the workgroup device is set
        // apart from it, so a row can let an input lead.
        controller->setWorkgroupDevice(std::move(workgroupDevice));
        controller->setWorkgroupUID(std::move(uid));
        auto graph = WLGraph::create();
        graph->setUID("graph-" + name);
        for (const auto& node : nodes)
            EXPECT_TRUE(graph->addNode(node));
        controller->setGraph(graph);
        // The controller is registered after its graph is set, so a lookup that finds it also
        // finds its nodes.
        onUpdateQueue([&] {
            TNGraphController::controllers()[ControllerKey::forDevice(source, device("Speakers"))]
                = controller;
        });
        return controller;
    }

    // The reference is turned into text while still on the queue, and an empty result means that
    // the workgroup has no player.
    std::optional<std::string> referenceText(const TNGraphController& controller)
    {
        std::optional<std::string> text;
        onUpdateQueue([&] {
            if (auto reference = workgroupPlayerReferenceFor(controller))
                text = reference->string();
        });
        return text;
    }
};

TEST(Workgroups, TheSwitchIsReadFromTheDefaults)
{
    // The process identifier in the folder's name keeps test runs going on at the same time from
    // reading each other's defaults.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("workgroup-defaults-" + std::to_string(getpid()));
    struct Row {
        const char* name;
        std::optional<platform::foundation::Value> value;
        bool enabled;
    };
    // The key disables, so its sense is reversed: true gives false, and a missing key or a value
    // that is not a boolean leaves workgroups on.
    const Row rows[] = {
        {"no key", std::nullopt, true},
        {"disabled", platform::foundation::Value(true), false},
        {"set to false", platform::foundation::Value(false), true},
        {"a text is not a switch", platform::foundation::Value(std::string("yes please")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto defaults = platform::defaults::UserDefaults::suite("com.example.workgroups", folder);
        ASSERT_TRUE(defaults->setObject(TNDisableWorkgroupsKey, row.value));
        EXPECT_EQ(readWorkgroupsEnabled(*defaults), row.enabled);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(WorkgroupTest, IdentifiersDifferByRunAndFormatAndDropTheRatesFraction)
{
    const HDXDevice& speakers = *device("Speakers");
    const std::string hash = uidHash(speakers.reference().string());
    struct Row {
        const char* name;
        int64_t process;
        std::optional<TNWorkgroupFormat> format;
        std::string expected;
    };
    // The rate is cut to whole hertz and not rounded: 44100.7 ends in 44100, the same text as the
    // row before it. Without a format the size and rate part is left out entirely.
    const Row rows[] = {
        {"no format", 100, std::nullopt, "workgroup:100:" + hash},
        {"another run", 101, std::nullopt, "workgroup:101:" + hash},
        {"512 at 48 kHz", 100, TNWorkgroupFormat {512, 48000}, "workgroup:100:" + hash + ":512@48000"},
        {"1024 at 44.1 kHz", 100, TNWorkgroupFormat {1024, 44100}, "workgroup:100:" + hash + ":1024@44100"},
        {"a fraction of a hertz", 100, TNWorkgroupFormat {1024, 44100.7},
            "workgroup:100:" + hash + ":1024@44100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(workgroupIdentifierText(row.process, speakers, row.format), row.expected);
    }
    EXPECT_EQ(hash.size(), 32u);
    // The identifier below is compared with a plain text, so workgroups have to be on for the
    // comparison to hold.
    ASSERT_TRUE(workgroupsEnabled()) << "the tests' defaults do not disable workgroups";
    // The rows pass the process number in; this ties the everyday function to the number of the
    // running process.
    EXPECT_EQ(workgroupIdentifier(speakers, std::nullopt),
        workgroupIdentifierText(getpid(), speakers, std::nullopt));
}

TEST_F(WorkgroupTest, TheWorkgroupsPlayerIsItsDeviceWhileAGraphOfTheWorkgroupPlaysThere)
{
    struct Row {
        const char* name;
        bool inputLeads;
        std::optional<std::string> secondUID;
        const char* secondPlaysOn;
        bool expected;
    };
    const Row rows[] = {
        {"the other controller plays on the device", false, "wg", "Speakers", true},
        {"it plays on another device", false, "wg", kOther, false},
        {"another workgroup", false, "other", "Speakers", false},
        {"no workgroup", false, std::nullopt, "Speakers", false},
        {"an input never leads", true, "wg", "Speakers", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Controllers of earlier rows would still count as members of "wg" and could supply the
        // player a row expects to be missing.
        onUpdateQueue([] { TNGraphController::controllers().clear(); });
        const std::shared_ptr<HDXDevice> leader = row.inputLeads ? device("Mic", true) : device("Speakers");
        // The first controller's graph has no nodes, so a player can come only from the second
        // one. It counts when its workgroup is the same and it plays on the shared leader: "wg" on
        // Speakers is found, "other" on Speakers is not.
        auto first = add("first", leader, "wg", {});
        add("second", leader, row.secondUID, {playerOn(row.secondPlaysOn)});
        const std::optional<std::string> text = referenceText(*first);
        EXPECT_EQ(text.has_value(), row.expected);
        if (text) {
            EXPECT_EQ(*text, device("Speakers")->reference().string());
        }
    }
    onUpdateQueue([] { TNGraphController::controllers().clear(); });
    auto alone = add("alone", device("Speakers"), "wg", {playerOn("Speakers")});
    EXPECT_TRUE(referenceText(*alone)) << "its own graph counts";
    std::optional<HDXDeviceReference> pending;
    // The list of pending nodes is given but empty. It replaces the controller's own graph, which
    // does play on Speakers, so nothing is found.
    onUpdateQueue(
        [&] { pending = workgroupPlayerReferenceFor(*alone, std::vector<std::shared_ptr<WLNode>> {}); });
    EXPECT_FALSE(pending) << "pending nodes stand in for its own graph";
}

TEST_F(WorkgroupTest, APlayerTheDaemonRefusedIsNotTakenAsSent)
{
    // A shared graph: whether its units keep it running is the effects' question alone.
    auto controller = add("playing", device("Speakers"), "wg", {playerOn("Speakers")}, true);
    // The graph sent to the daemon is separate from the controller's own, which holds the player
    // that the lookup finds.
    auto graph = WLGraph::create();
    graph->setUID("remote-playing");
    graph->setOnDemand(false);
    auto remote = WLRemoteGraph::initWithGraph(graph);
    ASSERT_TRUE(remote);
    // A client that never connected refuses every update.
    TNGraphController::setDaemonClient(KSAudiodClient::create());
    for (bool mayClear : {false, true}) {
        SCOPED_TRACE(mayClear ? "may clear" : "keeps");
        onUpdateQueue([&] { applyGraphPolicies(*controller, *remote, mayClear); });
        // The reference is kept only once the daemon has taken it. If it were stored after a
        // refusal, the next pass would see no difference and the daemon would not hear of the
        // player again.
        EXPECT_FALSE(remote->workgroupPlayerReference()) << "the next pass must find the change again";
        EXPECT_FALSE(graph->isOnDemand());
    }
    // The workgroup step is also run by itself against the refusing client, while the controller
    // is still registered.
    onUpdateQueue([&] { applyWorkgroupPolicies(*controller); });
    // The client is set for all controllers and not just this one, so it is taken away before the
    // test ends.
    TNGraphController::setDaemonClient(nullptr);
    onUpdateQueue([] { TNGraphController::controllers().clear(); });
}

// The daemon accepts every update here; what reaches it is read from its request log.
TEST_F(WorkgroupTest, ThePolicyStepTellsTheDaemonOnlyOfAChange)
{
    const WorkgroupsOn on;
    auto source = std::make_shared<TestSource>("Policies");
    auto controller = TNGraphController::make(source, device("Speakers"), false);
    controller->setWorkgroupDevice(device("Speakers"));
    controller->setWorkgroupUID("wg");
    const std::shared_ptr<WLNode> player = playerOn("Speakers");
    // The running graph holds a player on Speakers, but the lookup reads the controller's own
    // graph. This is why the first step, with no nodes there, finds no player.
    auto running = graphWith("policies", {player});
    // No unit keeps it alive: on demand is what the policy wants.
    running->setOnDemand(true);
    auto remote = WLRemoteGraph::initWithGraph(running);
    ASSERT_TRUE(remote);
    // The graph has to exist at the daemon before it can be updated. The request this causes is
    // then taken from the log, so the first step starts with an empty one.
    ASSERT_TRUE(daemon.client->createGraph(remote.get()));
    (void)daemon.takeRequests();

    struct Step {
        const char* name;
        std::vector<std::shared_ptr<WLNode>> controllerNodes; // what the controller's own graph plays to
        std::optional<bool> remoteOnDemand; // set on the running graph first
        bool mayClear;
        bool sent;
        bool playerAfter;
        bool onDemandAfter;
    };
    // The steps run in order on one remote graph, each starting from what the last one left. The
    // player is set in the second step, survives the third and fourth without a request, and is
    // cleared in the fifth because clearing is allowed there. In the last step only the on-demand
    // flag is wrong, and putting it back to true takes one request as well.
    const Step steps[] = {
        {"nothing changed", {}, std::nullopt, true, false, false, true},
        {"a graph of the workgroup plays on its device", {player}, std::nullopt, false, true, true, true},
        {"the same again", {player}, std::nullopt, false, false, true, true},
        {"no player found, not to be cleared: kept", {}, std::nullopt, false, false, true, true},
        {"no player found, may be cleared: cleared", {}, std::nullopt, true, true, false, true},
        {"the on-demand flag went astray", {}, false, true, true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        controller->setGraph(graphWith("own", step.controllerNodes));
        if (step.remoteOnDemand)
            running->setOnDemand(*step.remoteOnDemand);
        onUpdateQueue(
            [&] { TNGraphAssembly::graphControl().applyGraphPolicies(*controller, *remote, step.mayClear); });
        // Taking the requests empties the log, so a step is judged by its own traffic alone.
        const std::vector<GraphRequest> requests = daemon.takeRequests();
        if (step.sent) {
            EXPECT_EQ(requests, (std::vector<GraphRequest> {{4892, "policies", ""}}));
        } else {
            // An update without a change must stay silent, whether the player is the same again or
            // is missing but may not be cleared.
            EXPECT_EQ(requests, std::vector<GraphRequest> {});
        }
        EXPECT_EQ(remote->workgroupPlayerReference().has_value(), step.playerAfter);
        if (remote->workgroupPlayerReference()) {
            EXPECT_EQ(remote->workgroupPlayerReference()->string(), device("Speakers")->reference().string());
        }
        EXPECT_EQ(running->isOnDemand(), step.onDemandAfter);
    }
    (void)daemon.client->deleteGraph(&*remote->uid());
}

// The pending nodes of a graph being made count for its workgroup's player.
TEST_F(WorkgroupTest, ANewGraphThatPlaysOnItsWorkgroupDeviceNamesItAsPlayer)
{
    const WorkgroupsOn on;
    auto source = std::make_shared<TestSource>("Pending");
    auto controller = TNGraphController::make(source, device("Speakers"), false);
    controller->setWorkgroupDevice(device("Speakers"));
    controller->setWorkgroupUID("wg");
    std::optional<std::string> found;
    std::optional<std::string> none;
    // The controller has no graph yet and is not in the registry, so the nodes passed in are the
    // only possible source of a player. The one on Speakers matches the workgroup device, the one
    // on Speakers2 does not.
    onUpdateQueue([&] {
        found = TNGraphAssembly::graphControl().workgroupPlayerReference(*controller, {playerOn("Speakers")});
        none = TNGraphAssembly::graphControl().workgroupPlayerReference(*controller, {playerOn("Speakers2")});
    });
    EXPECT_EQ(found, device("Speakers")->reference().string());
    EXPECT_EQ(none, std::nullopt);
}

} // namespace

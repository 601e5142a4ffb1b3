// Graph control's own answers installed: the workgroups a controller's graph joins with the switch on and
// off, the policy step against a daemon that accepts, and the system output's graph away from the system
// output.
#include <gtest/gtest.h>

#include "GraphControlTesting.h"
#include "GraphDescriptionGolden.h"
#include "HDXDevice.h"
#include "TNGraphAssembly.h"
#include "TNWorkgroups.h"
#include "WLGraph.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"

using namespace graphtesting;

namespace {

class GraphAssemblyTest : public GraphControlTest {
protected:
    GraphAssemblyTest() { TNGraphAssembly::install(TNGraphAssembly::graphControl()); }
    ~GraphAssemblyTest() override
    {
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        setWorkgroupsEnabledInstead(std::nullopt);
    }

    template<typename F> static void onUpdateQueue(F&& work)
    {
        TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }

    platform::Result<void> update(const std::shared_ptr<TNGraphController>& controller)
    {
        platform::Result<void> result;
        onUpdateQueue([&] { result = controller->updateWithModel(*controller->model(), 0.1); });
        return result;
    }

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
    std::shared_ptr<WLGraph> graphWith(const std::string& uid, std::vector<std::shared_ptr<WLNode>> nodes)
    {
        auto graph = WLGraph::create();
        graph->setUID(uid);
        for (const auto& node : nodes)
            EXPECT_TRUE(graph->addNode(node));
        return graph;
    }
};

TEST_F(GraphAssemblyTest, WithWorkgroupsOffNoGraphJoinsOne)
{
    struct Row {
        const char* name;
        bool enabled;
    };
    for (const Row& row : {Row {"switched off before start", false}, Row {"on", true}}) {
        SCOPED_TRACE(row.name);
        setWorkgroupsEnabledInstead(row.enabled);
        auto source = std::make_shared<TestSource>(std::string("Player ") + row.name);
        auto perDevice = TNGraphController::make(source, device("Speakers"), false);
        auto shared = TNGraphController::make(source, device("Speakers"), true);
        for (const auto& controller : {perDevice, shared}) {
            SCOPED_TRACE(controller->isSharedGraph() ? "shared" : "per device");
            ASSERT_TRUE(update(controller)) << "the daemon takes the graph";
            ASSERT_TRUE(controller->remoteGraph());
            EXPECT_EQ(controller->workgroupUID().has_value(), row.enabled);
            EXPECT_EQ(controller->remoteGraph()->workgroup().has_value(), row.enabled)
                << "as the daemon got it";
            if (row.enabled) {
                EXPECT_EQ(controller->workgroupUID()->rfind("workgroup:", 0), 0u)
                    << *controller->workgroupUID();
            }
        }
        onUpdateQueue([&] {
            perDevice->stopAndDeleteGraph();
            shared->stopAndDeleteGraph();
        });
    }
}

// The daemon accepts every update here; what reaches it is read from its request log.
TEST_F(GraphAssemblyTest, ThePolicyStepTellsTheDaemonOnlyOfAChange)
{
    setWorkgroupsEnabledInstead(true);
    auto source = std::make_shared<TestSource>("Policies");
    auto controller = TNGraphController::make(source, device("Speakers"), false);
    controller->setWorkgroupDevice(device("Speakers"));
    controller->setWorkgroupUID("wg");
    const std::shared_ptr<WLNode> player = playerOn("Speakers");
    auto running = graphWith("policies", {player});
    // No unit keeps it alive: on demand is what the policy wants.
    running->setOnDemand(true);
    auto remote = WLRemoteGraph::initWithGraph(running);
    ASSERT_TRUE(remote);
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
    const Step steps[] = {
        {"nothing changed", {}, std::nullopt, true, false, false, true},
        {"a graph of the workgroup plays on its device", {player}, std::nullopt, false, true, true, true},
        {"the same again", {player}, std::nullopt, false, false, true, true},
        {"no player found, m false: kept", {}, std::nullopt, false, false, true, true},
        {"no player found, m true: cleared", {}, std::nullopt, true, true, false, true},
        {"the on-demand flag went astray", {}, false, true, true, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        controller->setGraph(graphWith("own", step.controllerNodes));
        if (step.remoteOnDemand)
            running->setOnDemand(*step.remoteOnDemand);
        onUpdateQueue(
            [&] { TNGraphAssembly::current().applyGraphPolicies(*controller, *remote, step.mayClear); });
        const std::vector<GraphRequest> requests = daemon.takeRequests();
        if (step.sent) {
            EXPECT_EQ(requests, (std::vector<GraphRequest> {{4892, "policies", ""}}));
        } else {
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
TEST_F(GraphAssemblyTest, ANewGraphThatPlaysOnItsWorkgroupDeviceNamesItAsPlayer)
{
    setWorkgroupsEnabledInstead(true);
    auto source = std::make_shared<TestSource>("Pending");
    auto controller = TNGraphController::make(source, device("Speakers"), false);
    controller->setWorkgroupDevice(device("Speakers"));
    controller->setWorkgroupUID("wg");
    std::optional<std::string> found;
    std::optional<std::string> none;
    onUpdateQueue([&] {
        found = TNGraphAssembly::current().workgroupPlayerReference(*controller, {playerOn("Speakers")});
        none = TNGraphAssembly::current().workgroupPlayerReference(*controller, {playerOn("Speakers2")});
    });
    EXPECT_EQ(found, device("Speakers")->reference().string());
    EXPECT_EQ(none, std::nullopt);
}

TEST_F(GraphAssemblyTest, TheSystemOutputsGraphAwayFromTheSystemOutputIsEmpty)
{
    auto controller = TNGraphController::make(TNModelSource::output(), device("Speakers2"), false);
    ASSERT_TRUE(update(controller));
    ASSERT_TRUE(controller->graph());
    auto config = WLGraphConfig::fromDescription(platform::foundation::Value(controller->graph()->config()));
    ASSERT_TRUE(config) << config.error().message;
    graphgolden::Names names;
    graphgolden::expectGolden(graphgolden::describe(*config, names), "system-output-elsewhere.json");
    onUpdateQueue([&] { controller->stopAndDeleteGraph(); });
}

} // namespace

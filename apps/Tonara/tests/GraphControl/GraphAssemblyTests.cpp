// Graph control's own answers installed: the workgroups a controller's graph joins with the switch on and
// off, the policy step against a daemon that accepts, the system output's graph away from the system
// output, and what output groups are told and asked of graph control.
#include <gtest/gtest.h>

#include "GraphControlTesting.h"
#include "GraphDescriptionGolden.h"
#include "HDXDevice.h"
#include "TNGraphAssembly.h"
#include "TNOutputGroup.h"
#include "TNOutputGroupLinks.h"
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
    // Work still queued may touch controllers, so the queue is drained first and the registry is
    // then emptied on the queue itself. The workgroup override goes back to none last, after the
    // registry is empty.
    ~GraphAssemblyTest() override
    {
        drainUpdateQueue();
        TNGraphController::updateQueue()->sync([] { TNGraphController::controllers().clear(); });
        setWorkgroupsEnabledInstead(std::nullopt);
    }

    // sync returns after the work has run, so callers may capture locals by reference and read
    // what the work wrote.
    template<typename F> static void onUpdateQueue(F&& work)
    {
        TNGraphController::updateQueue()->sync(std::forward<F>(work));
    }

    // Runs one update on the update queue, where controllers are changed, and hands its result
    // back to the test's thread.
    platform::Result<void> update(const std::shared_ptr<TNGraphController>& controller)
    {
        platform::Result<void> result;
        onUpdateQueue([&] { result = controller->updateWithModel(*controller->model(), 0.1); });
        return result;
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
        // The override is in place before the controllers are made, so it covers their first
        // update.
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
        // Both graphs go before the next row changes the switch.
        onUpdateQueue([&] {
            perDevice->stopAndDeleteGraph();
            shared->stopAndDeleteGraph();
        });
    }
}

TEST_F(GraphAssemblyTest, TheSystemOutputsGraphAwayFromTheSystemOutputIsEmpty)
{
    auto controller = TNGraphController::make(TNModelSource::output(), device("Speakers2"), false);
    ASSERT_TRUE(update(controller));
    ASSERT_TRUE(controller->graph());
    // The graph's description is read back into a configuration before it is compared, so a
    // description that cannot be parsed fails here with the parser's message.
    auto config = WLGraphConfig::fromDescription(platform::foundation::Value(controller->graph()->config()));
    ASSERT_TRUE(config) << config.error().message;
    graphgolden::Names names;
    graphgolden::expectGolden(graphgolden::describe(*config, names), "system-output-elsewhere.json");
    onUpdateQueue([&] { controller->stopAndDeleteGraph(); });
}

TEST_F(GraphAssemblyTest, TheSystemOutputsGraphTellsOutputGroupsAndGraphControlAnswersThem)
{
    int told = 0;
    // The token keeps the subscription alive. It is declared after the counter its sink writes to,
    // so it is destroyed before it.
    const platform::combine::AnyCancellable token
        = TNOutputGroup::systemOutputEffectsChanged().publisher().sink([&](const platform::combine::Void&) { ++told; });
    auto output = TNGraphController::make(TNModelSource::output(), device("Speakers"), false);
    ASSERT_TRUE(update(output));
    EXPECT_EQ(told, 1) << "each rebuild of the system output's graph";
    onUpdateQueue([&] { output->stopAndDeleteGraph(); });

    installGraphControlAssembly();
    const TNOutputGroupGraphLink link = TNOutputGroupGraphLink::current();
    // The four answers are checked before the first one is called, as a link may hold empty ones:
    // the last line of this test installs such a link.
    ASSERT_TRUE(link.stereoChannelMappings && link.tapCaptureAvailable && link.workgroupsEnabled
        && link.systemOutputEffectsLatency);
    EXPECT_EQ(link.stereoChannelMappings(*device("Speakers")).size(), 2u);
    EXPECT_EQ(link.tapCaptureAvailable(), TNGraphController::captureAllowed());
    // The link was copied before this override, yet its answer has to show it.
    setWorkgroupsEnabledInstead(false);
    EXPECT_FALSE(link.workgroupsEnabled());
    EXPECT_EQ(link.systemOutputEffectsLatency(), 0) << "no effect of the system output delays it";
    // The link is shared by the process; an empty one takes graph control's answers out again for
    // later tests.
    TNOutputGroupGraphLink::install({});
}

} // namespace

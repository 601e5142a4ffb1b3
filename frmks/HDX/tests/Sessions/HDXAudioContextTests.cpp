// HDXAudioContextTests: the order in which a context brings captures and nodes into and out of IO, and routing rebuilds.
#include "HDXAudioContext.h"

#include "SessionTestSupport.h"

#include <gtest/gtest.h>

using namespace session_test;

namespace {

// The least kind: IO starts at once and every node reads or writes context channel 1.
class SimpleContext : public HDXAudioContext {
public:
    using HDXAudioContext::HDXAudioContext;
    // Goes straight into IO with a fixed format and no device, so the recorded events show the
    // base class's own order.
    bool start() override
    {
        startIOWithFrameCount(256, 44100);
        return true;
    }
    void stop() override { stopIO(); }
    HDXChannelGraphPtr contextChannelGraph(HDXDeviceNode& node) override
    {
        // Counts how often the base class asks for a node's graph, which shows when routing is
        // rebuilt.
        ++graphs;
        const HDXChannelMappingPtr mapping[] = {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1))};
        return HDXChannelGraph::initWithMappings(mapping, node.isInput());
    }
    int graphs = 0;
};

// Members are initialized in the order they are declared: the log, then the runner, then the
// nodes, which node() builds from both, and last the context that takes them all. Moving the nodes
// above the runner would use it before it exists.
struct Session {
    EventLog log;
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>(log);
    std::shared_ptr<RecordingNode> in = node("in", true);
    std::shared_ptr<RecordingNode> out = node("out", false);
    // Listed among the context's nodes but left out of its viable nodes, so tests can see where
    // viability matters.
    std::shared_ptr<RecordingNode> unplugged = node("unplugged", false);
    std::shared_ptr<SimpleContext> context = std::make_shared<SimpleContext>(runner,
        HDXAudioContext::Captures{std::make_shared<FakeCapture>(log, "capture")},
        HDXAudioContext::Nodes{std::vector<HDXDeviceNodePtr>{in}, std::vector<HDXDeviceNodePtr>{out, unplugged}},
        std::vector<HDXDeviceNodePtr>{in, out});

    std::shared_ptr<RecordingNode> node(const char* name, bool input)
    {
        auto made = std::make_shared<RecordingNode>(log, name, deviceWith(name, input, 2), 2, nullptr);
        made->setSessionRunner(runner);
        return made;
    }
};

} // namespace

// Compares the full event list, so the order is fixed exactly: the runner hears of the start
// first, then the capture and the nodes are all preflighted, and only then does the first of them
// start.
TEST(HDXAudioContext, StartsCapturesBeforeNodesAndInputsBeforeOutputs)
{
    Session session;
    EXPECT_TRUE(session.context->initialize());
    ASSERT_TRUE(session.context->start());
    EXPECT_EQ(session.log.events(), (std::vector<std::string>{
                                        "runner: started 256@44100",
                                        "capture: preflight",
                                        "in: preflight",
                                        "out: preflight",
                                        "unplugged: preflight",
                                        "capture: start 256@44100",
                                        "in: start 256@44100",
                                        "out: start 256@44100",
                                        "unplugged: start 256@44100",
                                    }));
    EXPECT_EQ(session.context->frameCount(), 256u);
    EXPECT_EQ(session.context->sampleRate(), 44100);
    // Every node starts, viable or not.
    EXPECT_TRUE(session.unplugged->usageMap());
}

TEST(HDXAudioContext, StopsNodesBeforeCapturesAndForgetsTheFormat)
{
    Session session;
    ASSERT_TRUE(session.context->start());
    // Set by hand so that the test can see stopping clear it.
    session.out->setDebugMappingsDescription("1>1");
    // Drops the events of the start, leaving only those of the stop to compare.
    session.log.clear();
    session.context->stop();
    EXPECT_EQ(session.log.events(), (std::vector<std::string>{"in: stop", "out: stop", "unplugged: stop", "capture: stop"}));
    EXPECT_FALSE(session.out->debugMappingsDescription());
    // Zero for both values is how a context without running IO reports its format.
    EXPECT_EQ(session.context->frameCount(), 0u);
    EXPECT_EQ(session.context->sampleRate(), 0);
}

TEST(HDXAudioContext, AChannelMapChangeRestartsEveryNodeButNoCapture)
{
    Session session;
    session.context->updateChannelMap();   // No IO yet: nothing.
    EXPECT_TRUE(session.log.events().empty());
    EXPECT_EQ(session.context->graphs, 0);

    ASSERT_TRUE(session.context->start());
    session.log.clear();
    session.context->updateChannelMap();
    // The nodes go through stop, preflight and start again with the same format. Neither the
    // capture nor the runner appears in the list, so a routing change does not count as a new
    // start for them.
    EXPECT_EQ(session.log.events(), (std::vector<std::string>{
                                        "in: stop",
                                        "out: stop",
                                        "unplugged: stop",
                                        "in: preflight",
                                        "out: preflight",
                                        "unplugged: preflight",
                                        "in: start 256@44100",
                                        "out: start 256@44100",
                                        "unplugged: start 256@44100",
                                    }));
    // One graph for each of the three nodes at the start and one more for each at the rebuild, 3 +
    // 3 = 6.
    EXPECT_EQ(session.context->graphs, 6);
}

// The context is never started, so the lists, the queue and the base class's defaults can be read
// before IO.
TEST(HDXAudioContext, ViableNodesKeepTheirListsOrder)
{
    Session session;
    EXPECT_EQ(session.context->viableNodesWithScope(true), (std::vector<HDXDeviceNodePtr>{session.in}));
    EXPECT_EQ(session.context->viableNodesWithScope(false), (std::vector<HDXDeviceNodePtr>{session.out}));
    // The full output list still includes the unplugged node, hence two here against one viable
    // output above.
    EXPECT_EQ(session.context->nodesWithScope(false).size(), 2u);
    EXPECT_EQ(session.context->queue(), session.runner->queue());
    EXPECT_EQ(session.context->maximumFrameCount(), 0u);
    EXPECT_FALSE(session.context->osWorkGroup());
}

// TNAudioTapGraphTests: the node loader's model rules and chain wiring, and the tap graph's cycles, formats and background nodes.
// Loader is this file's fixture: a World, a graph queue, and a loader on a graph driven by hand.
#include "TNAudioTapGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CPAudioNode+TNAudioTap.h"
#include "CPDummySinkNode.h"
#include "CPDummySourceNode.h"
#include "HDXBuffer.h"
#include "HDXDispatchQueue.h"
#include "TNAudio/tests/Taps/TapGraphTestSupport.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/RealTimeRegion.h"
#include "platform/System/testing/RealTimeGuard.h"

using namespace tap_graph_test;

namespace {

// The order of arguments differs from the constructor's: volume and effects come first because
// most tests vary those. The three flags are neighbours of one type, so a swapped pair still
// compiles; modelWith(2.0f, {}, false, true) means boost on, with nothing bypassed.
TNAudioTapModel modelWith(float volume, std::vector<TNAudioTapEffect> effects = {}, bool allBypassed = false,
    bool boost = false, bool keepAlive = false, std::string name = "Player")
{
    return TNAudioTapModel(volume, boost, std::move(effects), std::move(name), allBypassed, keepAlive);
}

// Writes one value to every sample of all channels, so a test can judge the result from a single
// sample.
std::shared_ptr<HDXBuffer> filled(uint32_t channels, uint32_t frames, float value)
{
    auto buffer = HDXBuffer::create(channels, frames, 48000, true);
    std::fill(buffer->samples(), buffer->samples() + buffer->sampleCount(), value);
    return buffer;
}

class Loader : public ::testing::Test {
protected:
    // Runs work that a test left on the queues, such as a replaced effect list on its way to the
    // main queue, while the world and the queue still exist.
    void TearDown() override { world.runUntilIdle(); }

    // Each call gives a new graph with a runner of its own, so two loaders in one test share only
    // the queue.
    std::shared_ptr<CPAudioGraph> makeGraph() { return CPAudioGraph::create(CPAudioGraphRunner::create(queue)); }
    // The channel count is set before the mix buffer is made, so that the buffer is made for it,
    // and the graph starts last, once it has somewhere to mix. The graph is made for 64 frames,
    // the size most buffers here use.
    std::shared_ptr<TNAudioTapGraph> startedTapGraph(uint32_t channels, bool background = false)
    {
        auto tapGraph = TNAudioTapGraph::create(queue, 64, background);
        tapGraph->setChannels(channels);
        tapGraph->setMixBuffer(tapGraph->makeMixBuffer());
        tapGraph->graph()->start();
        return tapGraph;
    }

    // Must stay above the queue: members are built in this order and destroyed in reverse, so the
    // queue never outlives the world that runs it.
    platform::testing::World world;
    const std::shared_ptr<HDXDispatchQueue> queue = HDXDispatchQueue::initWithName(std::string("tap graph tests"));
};

TEST_F(Loader, AppliesAModelOnlyWhenItDiffersBeyondTheVolumeTolerance)
{
    // The two moves lie on either side of the tolerance. Both survive the addition to 2.0f, since
    // floats near 2 are only about 0.0000002 apart.
    struct Row { const char* name; float volumeChange; bool reapplied; };
    const Row rows[] = {
        {"a move of 0.00005", 0.00005f, false},
        {"a move of 0.0002", 0.0002f, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TNAudioNodeLoader loader(makeGraph());
        // Volume 2 and boost on make an application write both nodes, with a gain near 2 and a
        // push of 1, so neither can be mistaken for the marks set next.
        loader.setModel(modelWith(2.0f, {}, false, true));
        // Marks that only a new application would overwrite.
        loader.gainNode()->setGain(7.0f);
        loader.boostNode()->setPush(0.5f);
        loader.setModel(modelWith(2.0f + row.volumeChange, {}, false, true));
        // A gain still at 7 means that the second model was dropped as equal to the first; any
        // application would have replaced it.
        EXPECT_EQ(loader.gainNode()->gain() != 7.0f, row.reapplied);
        EXPECT_EQ(loader.boostNode()->push() == 1.0f, row.reapplied);
    }
}

TEST_F(Loader, TurnsGainOnWithLimitingOnlyAboveUnityAndBoostWithItsSwitch)
{
    // At half volume the gain node stays off with its gain at 1, so it does not do the lowering.
    // At double volume it is on with a gain of 2. The unity row has the boost on, which shows that
    // the boost works without the gain node.
    struct Row { const char* name; float volume; bool boost; bool gainEnabled; float gain; float push; };
    const Row rows[] = {
        {"half volume", 0.5f, false, false, 1.0f, 0.0f},
        {"unity", 1.0f, true, false, 1.0f, 1.0f},
        {"double", 2.0f, false, true, 2.0f, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TNAudioNodeLoader loader(makeGraph());
        loader.setModel(modelWith(row.volume, {}, false, row.boost));
        EXPECT_EQ(enabled(*loader.gainNode()), row.gainEnabled);
        // Peak limiting is expected in all three rows, also while the gain node is switched off.
        EXPECT_TRUE(loader.gainNode()->peakLimiting());
        EXPECT_FLOAT_EQ(loader.gainNode()->gain(), row.gain);
        EXPECT_FLOAT_EQ(loader.boostNode()->push(), row.push);
    }
}

TEST_F(Loader, BuildsTheEmptyChainOnTheFirstModelThatDiffersFromTheDefault)
{
    TNAudioNodeLoader untouched(makeGraph());
    untouched.setModel(TNAudioTapModel::defaultModel());
    EXPECT_EQ(untouched.graph()->nodes().size(), 0u) << "the default model builds nothing";

    TNAudioNodeLoader loader(makeGraph());
    // Unity volume and no effects still count as a change from the default model, which is enough
    // to build the chain.
    loader.setModel(modelWith(1.0f));
    const auto& nodes = loader.graph()->nodes();
    EXPECT_EQ(nodes.size(), 2u) << "boost and gain; this loader's ends are not graph members";
    // These three checks follow the links from each node to the one that feeds it: source, boost,
    // gain, sink. Boost comes before gain, so the node that limits peaks is the last before the
    // sink.
    EXPECT_EQ(upstreamOf(*loader.boostNode()), loader.sourceNode().get());
    EXPECT_EQ(upstreamOf(*loader.gainNode()), loader.boostNode().get());
    EXPECT_EQ(upstreamOf(*loader.sinkNode()), loader.gainNode().get());
}

TEST_F(Loader, RebuildsTheChainOnlyWhenTheEffectsChange)
{
    auto node = std::make_shared<ProbeNode>();
    auto supply = std::make_shared<NodeSupply>();
    const auto effect = effectWith(node, supply);
    // A background graph borrows its nodes from the supply, and that makes a rebuild visible: the
    // supply counts the nodes it makes and those it gets back.
    TNAudioTapGraph tapGraph(queue, 64, true);
    tapGraph.setModel(modelWith(1.0f, {effect}));
    ASSERT_EQ(tapGraph.effectNodes().size(), 1u);
    const auto built = tapGraph.effectNodes()[0].node;
    EXPECT_EQ(supply->makes, 1);

    struct Row { const char* name; TNAudioTapModel model; bool rebuilt; bool effectEnabled; };
    // The rows run in order on one graph, so each is compared with the model before it. The first
    // changes only the bypass, the second the bypass and the volume, and the third the effect
    // list.
    const Row rows[] = {
        {"all bypassed", modelWith(1.0f, {effect}, true), false, false},
        {"bypass lifted, volume up", modelWith(3.0f, {effect}), false, true},
        {"an effect added", modelWith(3.0f, {effect, effectWith(std::make_shared<ProbeNode>())}), true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int pushesBefore = supply->pushes;
        tapGraph.setModel(row.model);
        // A rebuild returns the borrowed node to the supply, so the count of pushes rises. Without
        // one the same node stays in place and only its switch moves.
        EXPECT_EQ(supply->pushes > pushesBefore, row.rebuilt);
        EXPECT_EQ(enabled(*tapGraph.effectNodes()[0].node), row.effectEnabled);
    }
    EXPECT_NE(built, nullptr);
}

TEST_F(Loader, LeavesTheSwitchOfAFailedEffectAlone)
{
    auto failed = std::make_shared<ProbeNode>();
    TNAudioNodeLoader loader(makeGraph());
    loader.setModel(modelWith(1.0f, {effectWith(failed)}));
    // The error comes after the first model, so the node is already switched on when the bypass
    // arrives.
    failed->setHasError(true);
    loader.setModel(modelWith(1.0f, {effectWith(failed)}, true));
    EXPECT_TRUE(enabled(*failed)) << "bypassing all leaves a failed node as it was";
    failed->setHasError(false);
    // The volume moves from 1.0 to 1.5 so that this model differs from the last one. An equal
    // model would not be applied, and the switch of the recovered node would not be reached.
    loader.setModel(modelWith(1.5f, {effectWith(failed)}, true));
    EXPECT_FALSE(enabled(*failed));
}

TEST_F(Loader, StopsTheWiringAtANodeThatGivesNoOutput)
{
    auto before = std::make_shared<ProbeNode>();
    auto meter = std::make_shared<InputOnlyNode>();
    auto after = std::make_shared<ProbeNode>();
    TNAudioNodeLoader loader(makeGraph());
    // The middle node takes input but gives none, so the wiring gets as far as the meter. The
    // nodes after it, down to the sink, are left without a feed.
    loader.setModel(modelWith(1.0f, {effectWith(before), effectWith(meter), effectWith(after)}));
    EXPECT_EQ(upstreamOf(*before), loader.sourceNode().get());
    EXPECT_EQ(upstreamOf(*meter), before.get());
    EXPECT_EQ(upstreamOf(*after), nullptr);
    EXPECT_EQ(upstreamOf(*loader.boostNode()), nullptr);
    EXPECT_EQ(upstreamOf(*loader.sinkNode()), nullptr);

    // A plain node (no ports) is passed over and the wiring goes on around it.
    auto plain = CPAudioNode::create();
    // Uses the same loader, so this also shows that a new effect list wires up the nodes the last
    // one left unconnected.
    loader.setModel(modelWith(1.0f, {effectWith(before), effectWith(plain), effectWith(after)}));
    EXPECT_EQ(upstreamOf(*after), before.get());
    EXPECT_EQ(upstreamOf(*loader.sinkNode()), loader.gainNode().get());
}

TEST_F(Loader, HandsTheReplacedEffectListToTheMainQueue)
{
    std::thread::id destroyedOn;
    auto node = std::make_shared<ProbeNode>();
    node->reportDestructionTo(&destroyedOn);
    std::weak_ptr<CPAudioNode> watched = node;
    TNAudioNodeLoader loader(makeGraph());
    // The node is moved into the model, so the test keeps only a weak pointer and cannot delay the
    // destruction itself.
    queue->dispatchSync([&] { loader.setModel(modelWith(1.0f, {effectWith(std::move(node))})); });
    // The empty list replaces the old one on the graph's queue, where the last reference to the
    // node must not be dropped.
    queue->dispatchSync([&] { loader.setModel(modelWith(1.0f)); });
    EXPECT_FALSE(watched.expired()) << "the replaced list waits for the main queue";
    // Lets the main queue's work run, which drops the old list. The node's destructor then reports
    // this test's own thread.
    world.runUntilIdle();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST_F(Loader, ABackgroundGraphRunsNodesOfItsOwnThatFitItsChannels)
{
    auto stereoOnly = std::make_shared<ProbeNode>(1.0f, 2u);
    auto wide = std::make_shared<ProbeNode>();
    auto wideSupply = std::make_shared<NodeSupply>();
    auto spare = std::make_shared<ProbeNode>();
    wideSupply->spares.push_back(spare);
    {
        // The inner scope destroys the graph before the pushes are counted, as the node is on loan
        // for as long as the graph uses it.
        TNAudioTapGraph tapGraph(queue, 64, true);
        // Set before the model, so that the effects are chosen for 8 channels.
        tapGraph.setChannels(8);
        tapGraph.setModel(modelWith(1.0f, {effectWith(stereoOnly), effectWith(wide, wideSupply)}));
        ASSERT_EQ(tapGraph.effectNodes().size(), 1u) << "the stereo-only effect is left out";
        EXPECT_EQ(tapGraph.effectNodes()[0].node, spare) << "the supply's node, not the model's";
        EXPECT_FALSE(tapGraph.graph()->containsNode(*wide));
    }
    EXPECT_EQ(wideSupply->pushes, 1) << "the borrowed node goes back when the graph goes";

    // A foreground graph takes the model's own node, and keeps the stereo-only effect even at 8
    // channels.
    TNAudioTapGraph foreground(queue, 64, false);
    foreground.setChannels(8);
    foreground.setModel(modelWith(1.0f, {effectWith(stereoOnly)}));
    ASSERT_EQ(foreground.effectNodes().size(), 1u);
    EXPECT_EQ(foreground.effectNodes()[0].node, stereoOnly);
}

TEST_F(Loader, ProcessesThroughTheChainAndSkipsSilenceAfterSilence)
{
    auto tapGraph = startedTapGraph(2);
    tapGraph->setModel(modelWith(2.0f, {effectWith(std::make_shared<ProbeNode>(0.5f))}));
    auto loud = filled(2, 64, 0.1f);
    tapGraph->process(*loud);
    EXPECT_NEAR(loud->samples()[0], 0.1f, 1e-6) << "halved by the effect, doubled by the gain";
    auto clipping = filled(2, 64, 1.6f);
    // 1.6 is halved to 0.8 and doubled back to 1.6, which the limiter holds at 1.0.
    tapGraph->process(*clipping);
    EXPECT_FLOAT_EQ(clipping->samples()[1], 1.0f) << "held at full scale above unity";

    struct Row { const char* name; bool keepAlive; int cycles; };
    const Row rows[] = {{"not kept alive", false, 1}, {"kept alive", true, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tapGraph->setModel(modelWith(2.0f, {}, false, false, row.keepAlive));
        // The runner's sample time goes on across rows, so each row measures from its own start. A
        // cycle that runs adds 64: one gives 64, three give 192, and a skipped one adds nothing.
        const uint64_t before = tapGraph->graph()->runner()->sampleTime();
        for (int cycle = 0; cycle < 3; ++cycle) {
            auto silent = filled(2, 64, 0.0f);
            tapGraph->process(*silent);
        }
        // The first silent cycle still runs: the output before it was not silent.
        EXPECT_EQ(tapGraph->graph()->runner()->sampleTime() - before, uint64_t(row.cycles) * 64);
        // Ends the row with a sound, so that the next row's first silent cycle again follows
        // output that was not silent.
        auto nudge = filled(2, 64, 0.1f);
        tapGraph->process(*nudge);
    }
}

TEST_F(Loader, PassesBuffersUnchangedThatTheGraphCannotTake)
{
    struct Row { const char* name; bool start; uint32_t channels; uint32_t frames; };
    const Row rows[] = {
        {"a stopped graph", false, 2, 64},
        {"more frames than the graph's", true, 2, 128},
        {"more channels than the buffer holds", true, 16, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto tapGraph = startedTapGraph(2);
        // At volume 2 a cycle that ran would turn 0.25 into 0.5, so an unchanged sample shows that
        // the buffer was passed by.
        tapGraph->setModel(modelWith(2.0f));
        // Stopped only after the full setup, so the stopped state is all that sets this row apart.
        if (!row.start)
            tapGraph->graph()->stop();
        auto buffer = filled(row.channels, row.frames, 0.25f);
        tapGraph->process(*buffer);
        EXPECT_EQ(buffer->samples()[0], 0.25f);
        EXPECT_EQ(buffer->samples()[buffer->sampleCount() - 1], 0.25f);
    }
}

TEST_F(Loader, ChangesFormatsAroundARestartOnlyWhenStarted)
{
    TNAudioTapGraph stopped(queue, 64, false);
    const auto emptyBuffer = stopped.mixBuffer();
    // A graph that is not running takes the new frame count, but stays stopped and keeps the mix
    // buffer it had.
    stopped.setFrames(256);
    EXPECT_EQ(stopped.graph()->frameCount(), 256u);
    EXPECT_TRUE(stopped.graph()->usesFixedFrameCount());
    EXPECT_FALSE(stopped.graph()->isStarted());
    EXPECT_EQ(stopped.mixBuffer(), emptyBuffer);

    auto started = startedTapGraph(2);
    // Two changes in a row: the buffer checked below must have the 6 channels of the second and
    // still the 96000 of the first.
    started->setRate(96000);
    started->setChannels(6);
    EXPECT_TRUE(started->graph()->isStarted());
    EXPECT_EQ(started->mixBuffer()->channels(), 6u);
    EXPECT_EQ(started->mixBuffer()->sampleRate(), 96000.0f);
    for (const auto& node : started->graph()->nodes())
        EXPECT_EQ(node->channelCount(), 6u);
}

TEST_F(Loader, ACycleTakesNoLockAndAllocatesNothing)
{
    using platform::system::RealTimeRegion;
    using platform::system::testing::RealTimeGuard;
    if (!RealTimeGuard::isAvailable())
        GTEST_SKIP() << "this build's sanitizer replaces the functions the guard counts";
    auto tapGraph = startedTapGraph(2);
    // Effect, boost, gain and keep-alive are all on, so that the whole chain is measured. Model
    // and buffer are made before the guard, because building them allocates.
    tapGraph->setModel(modelWith(2.0f, {effectWith(std::make_shared<ProbeNode>(0.5f))}, false, true, true));
    auto buffer = filled(2, 64, 0.1f);
    RealTimeGuard guard;
    for (int cycle = 0; cycle < 100; ++cycle) {
        // The region covers one cycle at a time, as a real-time thread would enter and leave it.
        RealTimeRegion region;
        tapGraph->process(*buffer);
    }
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}

} // namespace

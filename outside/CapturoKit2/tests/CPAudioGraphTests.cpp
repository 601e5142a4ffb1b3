// CPAudioGraphTests: a graph's cycle pulled through its wiring, and the buffer's channel conversions.
#include "CPAudioGraph.h"

#include <gtest/gtest.h>

#include <vector>

#include "CPAudioEffectNode.h"
#include "CPDummySinkNode.h"
#include "CPDummySourceNode.h"
#include "CPGainEffectsNode2.h"
#include "HDXDispatchQueue.h"

namespace {

// Adds `step` to every sample, so the order and count of the nodes a cycle ran shows in the result.
class AddingNode : public CPAudioEffectNode {
public:
    explicit AddingNode(float step) : m_step(step) { }

protected:
    void renderFrames(float* const* channels, uint32_t channelCount, uint32_t frames) noexcept override
    {
        for (uint32_t channel = 0; channel < channelCount; ++channel)
            for (uint32_t frame = 0; frame < frames; ++frame)
                channels[channel][frame] += m_step;
    }

private:
    const float m_step;
};

// A started graph of the source, the given nodes in their order, and the sink. Each middle node
// must be both an input and an output, because the casts to references throw std::bad_cast
// otherwise.
struct Chain {
    explicit Chain(std::vector<std::shared_ptr<CPAudioNode>> middle)
    {
        // The same 8 frames that run() puts in its buffers, and the amount by which one cycle
        // moves the sample time on.
        graph->setFrameCount(8);
        graph->addNode(source);
        std::shared_ptr<CPAudioNode> upstream = source;
        for (auto& node : middle) {
            graph->addNode(node);
            dynamic_cast<CPAudioOutput&>(*upstream).output()->connectToInput(dynamic_cast<CPAudioInput&>(*node).input());
            upstream = node;
        }
        graph->addNode(sink);
        dynamic_cast<CPAudioOutput&>(*upstream).output()->connectToInput(sink->input());
        graph->start();
    }
    // The sink's first sample after one cycle over `input` on every sample.
    float run(float input)
    {
        auto buffer = CPAudioBuffer::create(2, 8, 48000);
        for (uint32_t channel = 0; channel < 2; ++channel)
            std::fill(buffer->deinterleavedFrames()[channel], buffer->deinterleavedFrames()[channel] + 8, input);
        EXPECT_TRUE(source->writeAudioToBuffer(*buffer));
        // Takes the runner's own time, so repeated runs on one chain follow on from each other.
        graph->runner()->processSampleTime(graph->runner()->sampleTime());
        auto out = CPAudioBuffer::create(2, 8, 48000);
        // Looks at the last frame of the second channel, so a cycle that handled only some of the
        // frames or channels would show. The value -100 marks a sink with nothing to read; the
        // chains here never produce it.
        return sink->readBufferNonblocking(*out) ? out->deinterleavedFrames()[1][7] : -100.0f;
    }

    // Members are initialised in the order they are declared, so the queue must stay above the
    // graph, whose runner takes it.
    std::shared_ptr<HDXDispatchQueue> queue = HDXDispatchQueue::initWithName(std::string("graph tests"));
    std::shared_ptr<CPAudioGraph> graph = CPAudioGraph::create(CPAudioGraphRunner::create(queue));
    std::shared_ptr<CPDummySourceNode> source = CPDummySourceNode::create();
    std::shared_ptr<CPDummySinkNode> sink = CPDummySinkNode::create();
};

TEST(CPAudioGraph, PullsEachCycleThroughTheWiredNodesInOrder)
{
    auto first = std::make_shared<AddingNode>(1.0f);
    auto gain = CPGainEffectsNode2::create();
    gain->setGain(3.0f);
    // Adding before multiplying is what tells the order apart: the other way round the result
    // would be 0.25 × 3 + 1 = 1.75.
    Chain chain({first, gain});
    EXPECT_FLOAT_EQ(chain.run(0.25f), 3.75f) << "(0.25 + 1) × 3";
    EXPECT_EQ(chain.graph->runner()->sampleTime(), 8u);

    gain->setPeakLimiting(true);
    // The same 3.75 as before, now held at full scale.
    EXPECT_FLOAT_EQ(chain.run(0.25f), 1.0f);
    // With the adding node out of the way only the gain is left, 0.25 × 3 = 0.75.
    first->setBypassed(true);
    gain->setPeakLimiting(false);
    EXPECT_FLOAT_EQ(chain.run(0.25f), 0.75f) << "a bypassed node passes its input on";

    // run() has already taken this cycle's audio out of the sink, so a second read must find none.
    auto out = CPAudioBuffer::create(2, 8, 48000);
    EXPECT_FALSE(chain.sink->readBufferNonblocking(*out)) << "each cycle is read once";
    chain.graph->stop();
    // The source still accepts the write, which run() checks, but no cycle carries it to the sink.
    EXPECT_FLOAT_EQ(chain.run(0.25f), -100.0f) << "a stopped graph runs no cycle";
}

TEST(CPAudioGraph, StartsFromSilenceWhereTheWiringIsCut)
{
    auto first = std::make_shared<AddingNode>(1.0f);
    auto second = std::make_shared<AddingNode>(0.5f);
    Chain chain({first, second});
    // Removed while the graph is running. The second node then adds its 0.5 to silence; 0.75 would
    // mean that the input still got past the gap, 1.75 that the removed node still ran.
    chain.graph->removeNode(first);
    EXPECT_EQ(first->graph(), nullptr);
    EXPECT_FLOAT_EQ(chain.run(0.25f), 0.5f) << "the removed node's links went with it";
}

TEST(CPAudioBuffer, ConvertsChannelsWithinItsRoom)
{
    auto buffer = CPAudioBuffer::create(1, 4, 48000);
    std::fill(buffer->deinterleavedFrames()[0], buffer->deinterleavedFrames()[0] + 4, 0.5f);
    ASSERT_TRUE(buffer->convertToChannels(2));
    EXPECT_EQ(buffer->deinterleavedFrames()[1][3], 0.5f) << "mono goes to every channel";
    // Widening from two channels keeps those two and copies nothing into the new ones, unlike
    // widening from mono.
    ASSERT_TRUE(buffer->convertToChannels(4));
    EXPECT_EQ(buffer->deinterleavedFrames()[3][0], 0.0f) << "new channels of a wider layout are silent";
    // A layout beyond the room is refused as a whole, and the buffer stays at the four channels it
    // had.
    EXPECT_FALSE(buffer->convertToChannels(CPAudioBuffer::kMinChannelCapacity + 1));
    EXPECT_EQ(buffer->channels(), 4u);

    // Filled with 9 so that a sample left unwritten would show. The target has 3 channels of 6
    // frames against the buffer's 4 of 4: the fourth channel has no place, and frames 4 and 5 have
    // no source.
    std::vector<float> samples(3 * 6, 9.0f);
    CPInterleaveBuffer(*buffer, samples.data(), 3, 6);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[2], 0.0f) << "the third channel was silent";
    EXPECT_EQ(samples[3 * 5], 0.0f) << "frames the buffer lacks are silent";
}

} // namespace

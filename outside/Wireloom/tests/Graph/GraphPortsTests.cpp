// GraphPortsTests: what a receiver node hears from the senders in this process that feed it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "HDXDispatchQueue.h"
#include "HDXGraphRegistry.h"
#include "WLGraph.h"
#include "WLGraphPorts.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"

using KSAudiodClientTestSupport::eventually;
using platform::coreaudio::testing::amplitudeAt;

namespace {

// The rate and cycle size are shared by the mixing graph and the sender graphs, so a frame number
// means the same moment in each of them.
constexpr double kRate = 48000;
constexpr uint32_t kFrames = 512;
// Together the cycles last about 0.213 s, in which 600 Hz makes 128 periods, 1200 Hz 256 and 1800
// Hz 384. Another count may cut a period short and blur the measured amplitudes.
constexpr uint32_t kCycles = 20;
// 10240 frames: 600 Hz and its multiples make whole periods, so each tone measures exactly.
constexpr uint32_t kSent = kFrames * kCycles;

// The amplitude is a linear peak, not decibels. The amplitudes of a row add up to 0.75 at most, so
// the mix stays below full scale.
struct Tone {
    double frequency;
    float amplitude;
};

// A graph that sends its source's audio to the receiver "in" of graph "mix".
std::shared_ptr<WLGraph> senderGraph(const std::string& uid, const std::shared_ptr<HDXGraphRegistry>& registry)
{
    // The closure holds its own copy of `uid`. The sender node's id is built from it, such as
    // "sender0.send", and senderPort() finds the node by that same rule.
    const WLGraphConfig config(kFrames, kRate, 2, uid, [uid] {
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>()).id("source"),
            WLGraphComponent(std::make_shared<WLSenderNode>("graph://mix/in")).id(uid + ".send")});
    });
    auto graph = WLGraph::createFromConfig(config);
    graph->setGraphRegistry(registry);
    return graph;
}

// Every cycle of a sender graph, on a thread of its own, as a runner would drive it.
void playTone(WLGraph& graph, Tone tone)
{
    std::vector<float> left(kFrames), right(kFrames);
    // `frame` runs on from cycle to cycle, because 512 frames hold 6.4 periods of 600 Hz. Starting
    // each cycle at zero would break the phase at every boundary.
    for (uint32_t cycle = 0, frame = 0; cycle < kCycles; ++cycle) {
        for (uint32_t i = 0; i < kFrames; ++i, ++frame)
            left[i] = right[i] = tone.amplitude * float(std::sin(2 * std::numbers::pi * tone.frequency * frame / kRate));
        float* channels[2] = {left.data(), right.data()};
        graph.processCycle(channels, 2, kFrames);
    }
}

std::shared_ptr<WLSenderPort> senderPort(const WLGraph& graph)
{
    // Neither cast is checked, so the graph must be one that senderGraph() made.
    return std::static_pointer_cast<WLSenderPort>(std::static_pointer_cast<WLPortNode>(graph.nodeForUID(graph.uid() + ".send"))->port());
}

} // namespace

TEST(GraphPorts, EverySenderOfACycleIsMixedIntoTheReceiver)
{
    struct Row {
        const char* name;
        std::vector<Tone> tones;
    };
    const Row rows[] = {
        {"one sender", {{600, 0.5f}}},
        {"two senders", {{600, 0.25f}, {1200, 0.5f}}},
        {"three senders", {{600, 0.125f}, {1200, 0.25f}, {1800, 0.375f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto registry = HDXGraphRegistry::create(nullptr);
        std::vector<float> heard;
        auto listen = std::make_shared<WLCallBackNode>(WLCallBackNodeCallBacks{[&](const float* const* channels, uint32_t, uint32_t frames) {
            heard.insert(heard.end(), channels[0], channels[0] + frames);
        }});
        const WLGraphConfig mixConfig(kFrames, kRate, 2, "mix", [&] {
            return Chain({WLGraphComponent(std::make_shared<WLReceiverNode>()).id("in"), WLGraphComponent(listen).id("listen")});
        });
        auto mix = WLGraph::createFromConfig(mixConfig);
        mix->setGraphRegistry(registry);
        ASSERT_TRUE(mix->prepareForProcessing().ok());
        auto receiver = std::static_pointer_cast<WLReceiverPort>(std::static_pointer_cast<WLPortNode>(mix->nodeForUID("in"))->port());

        std::vector<std::shared_ptr<WLGraph>> senders;
        for (size_t i = 0; i < row.tones.size(); ++i) {
            senders.push_back(senderGraph("sender" + std::to_string(i), registry));
            ASSERT_TRUE(senders.back()->prepareForProcessing().ok());
        }
        // The senders' cycles overlap in time, as graphs on different devices' threads do.
        std::vector<std::thread> playing;
        // `i` is copied because the loop goes on changing it while the threads start. The
        // references stay valid because every thread is joined before the row ends.
        for (size_t i = 0; i < senders.size(); ++i)
            playing.emplace_back([&, i] { playTone(*senders[i], row.tones[i]); });
        for (auto& thread : playing)
            thread.join();
        // Finished threads do not mean delivered frames, since the ports hand them on later.
        // Mixing waits until each port has sent its 10240 frames.
        ASSERT_TRUE(eventually([&] {
            for (const auto& sender : senders)
                if (senderPort(*sender)->sentFrames() < kSent)
                    return false;
            return true;
        }));

        std::vector<float> left(kFrames), right(kFrames);
        // The receiver is read only after every sender is done, and for exactly as many frames as
        // one sender sent. Cleared buffers make sure that what is heard came through the receiver.
        for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
            std::fill(left.begin(), left.end(), 0.0f), std::fill(right.begin(), right.end(), 0.0f);
            float* channels[2] = {left.data(), right.data()};
            mix->processCycle(channels, 2, kFrames);
        }
        ASSERT_EQ(heard.size(), size_t(kSent));
        for (const Tone& tone : row.tones)
            EXPECT_NEAR(amplitudeAt(heard, 1, 0, tone.frequency, kRate), tone.amplitude, 0.005) << tone.frequency << " Hz";
        // Had two senders' frames been laid one after the other instead of mixed, 10240 frames
        // would still be waiting here.
        EXPECT_EQ(receiver->availableFrames(), 0u) << "nothing was laid after the cycles it belongs to";
        EXPECT_EQ(receiver->unplacedFrames(), 0u);

        for (const auto& sender : senders)
            sender->stop();
        mix->stop();
        registry->queue()->dispatchSync([] { });
    }
}

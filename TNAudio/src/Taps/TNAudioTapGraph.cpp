// TNAudioTapGraph: format changes, a background graph's own nodes, and one cycle over an interleaved buffer.
#include "TNAudioTapGraph.h"

#include "CPAudioNode+TNAudioTap.h"
#include "CPDummySinkNode.h"
#include "CPDummySourceNode.h"
#include "HDXBuffer.h"
#include "HDXSessionRunner.h"

namespace {

// Runs an effect graph by hand: each process() call sends one interleaved buffer through a dummy
// source, the node chain and a dummy sink, then writes the result back over the input. The rate,
// frame and channel setters share changeFormat(), which stops the graph around the change and
// remakes the mix buffer process() works in. The silence verdict of one cycle decides whether the
// next may be skipped. makeEffectNodes() picks between the effects' own nodes and nodes borrowed
// for this graph.
std::shared_ptr<CPAudioGraph> makeHandDrivenGraph(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames)
{
    auto graph = CPAudioGraph::create(CPAudioGraphRunner::create(std::move(queue)));
    graph->setUsesFixedFrameCount(true);
    graph->setFrameCount(frames);
    return graph;
}

} // namespace

TNAudioTapGraph::TNAudioTapGraph(std::shared_ptr<HDXDispatchQueue> queue, uint32_t frames, bool background)
    : TNAudioNodeLoader(makeHandDrivenGraph(std::move(queue), frames))
    , m_isBackgroundProcessor(background)
{
    setSourceNode(CPDummySourceNode::create());
    setSinkNode(CPDummySinkNode::create());
    // Only process() drives the graph, even where the runner has a session.
    if (const auto& session = graph()->runner()->session())
        session->setPerformIOCycle([](uint64_t) { });
    graph()->addNode(sourceNode());
    graph()->addNode(sinkNode());
}

std::shared_ptr<CPAudioBuffer> TNAudioTapGraph::makeMixBuffer() const
{
    return CPAudioBuffer::create(graph()->channelCount(), graph()->frameCount(), float(graph()->sampleRate()));
}

template<typename Change>
void TNAudioTapGraph::changeFormat(Change&& change)
{
    // Read before stop(), which would hide whether a restart is due.
    const bool wasStarted = graph()->isStarted();
    graph()->stop();
    change(*graph());
    // A graph that was stopped keeps its old mix buffer, so whoever starts it later must set a new
    // one first.
    if (!wasStarted)
        return;
    // Made after the change, so it has the new size, and before start(), since process() uses it
    // once the graph is started.
    m_mixBuffer = makeMixBuffer();
    graph()->start();
}

void TNAudioTapGraph::setRate(double rate)
{
    if (graph()->sampleRate() == rate)
        return;
    changeFormat([rate](CPAudioGraph& graph) {
        graph.setUsesFixedSampleRate(true);
        graph.setSampleRate(rate);
    });
}

void TNAudioTapGraph::setFrames(uint32_t frames)
{
    if (graph()->frameCount() == frames)
        return;
    changeFormat([frames](CPAudioGraph& graph) {
        graph.setUsesFixedFrameCount(true);
        graph.setFrameCount(frames);
    });
}

void TNAudioTapGraph::setChannels(uint32_t channels)
{
    if (graph()->channelCount() == channels)
        return;
    changeFormat([channels](CPAudioGraph& graph) {
        graph.setChannelCount(channels);
        for (const auto& node : graph.nodes())
            node->setChannelCount(channels);
    });
}

void TNAudioTapGraph::process(HDXBuffer& buffer) noexcept
{
    // Silent input alone is not enough: the previous output must be silent too, so the tail of an
    // effect can ring out. The flag starts false, so the first buffer is processed even when
    // silent.
    if (!model().keepAlive() && m_outputSilence && buffer.isSilence())
        return;
    auto* source = dynamic_cast<CPDummySourceNode*>(sourceNode().get());
    auto* sink = dynamic_cast<CPDummySinkNode*>(sinkNode().get());
    if (!source || !sink || !graph()->isStarted())
        return;
    CPAudioBuffer& mix = *m_mixBuffer;
    // The mix buffer holds the caller's layout first and the graph's after conversion, so it must
    // fit both: stereo input to a six-channel graph needs room for six.
    if (!mix.fits(buffer.channelCount(), buffer.frameCount()) || !mix.fits(graph()->channelCount(), 0))
        return;
    mix.setChannels(buffer.channelCount());
    buffer.copyToDeinterleavedFloats(mix.deinterleavedFrames());
    mix.convertToChannels(graph()->channelCount());
    source->writeAudioToBuffer(mix);
    const auto& runner = graph()->runner();
    runner->processSampleTime(runner->sampleTime());
    // Without a cycle's output the converted input stands for it.
    (void)sink->readBufferNonblocking(mix);
    CPInterleaveBuffer(mix, buffer.samples(), buffer.channelCount(), buffer.frameCount());
    // Measured after the result is written back, so it describes the output and not the input.
    m_outputSilence = buffer.isSilenceStrict(false);
}

TNAudioNodeLoader::EffectNodes TNAudioTapGraph::makeEffectNodes(const std::vector<TNAudioTapEffect>& effects)
{
    if (!m_isBackgroundProcessor)
        return TNAudioNodeLoader::makeEffectNodes(effects);
    EffectNodes pairs;
    const uint32_t channels = graph()->channelCount();
    for (const auto& effect : effects) {
        // In a six-channel graph, an effect limited to two channels is left out and the rest of
        // the chain still runs.
        if (dummyGraphOnly(*effect.node) || maxChannels(*effect.node) < channels)
            continue;
        // A spare node is preferred, and one is built only when none is given; an effect that
        // yields neither is dropped.
        std::shared_ptr<CPAudioNode> node = effect.popNode ? effect.popNode() : nullptr;
        if (!node && effect.makeNode)
            node = effect.makeNode(graph()->sampleRate(), channels, false);
        if (node)
            pairs.push_back({effect, std::move(node)});
    }
    return pairs;
}

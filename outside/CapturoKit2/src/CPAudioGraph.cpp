// CPAudioGraph: membership, preparation and the pull through the wiring on each cycle.
#include "CPAudioGraph.h"

#include <algorithm>

#include "CPAudioPorts.h"

std::shared_ptr<CPAudioGraph> CPAudioGraph::create(std::shared_ptr<CPAudioGraphRunner> runner)
{
    return std::make_shared<CPAudioGraph>(std::move(runner));
}

CPAudioGraph::CPAudioGraph(std::shared_ptr<CPAudioGraphRunner> runner) : m_runner(std::move(runner))
{
    platform::check(m_runner != nullptr, "a graph has a runner");
    // The runner keeps a plain pointer to the graph, not a share in it, so each constructed graph
    // must detach itself again when it is destroyed.
    m_runner->attach(this);
}

CPAudioGraph::~CPAudioGraph()
{
    // Detached before the members go away, so a cycle that begins later finds no graph in the
    // runner and returns.
    m_runner->attach(nullptr);
    for (const auto& node : m_nodes)
        node->m_graph.reset();
}

void CPAudioGraph::start()
{
    if (isStarted())
        return;
    m_cycle = CPAudioBuffer::create(m_channelCount, m_frameCount, float(m_sampleRate));
    for (const auto& node : m_nodes)
        node->prepareForGraph(m_sampleRate, m_frameCount, m_channelCount);
    // Set last: the release store pairs with the acquire load in isStarted(), so a cycle that sees
    // the graph started also sees the cycle buffer and the prepared nodes.
    m_started.store(true, std::memory_order_release);
}

void CPAudioGraph::stop()
{
    if (!isStarted())
        return;
    // Cleared before the nodes are stopped, so a cycle that begins from here on returns at once in
    // render().
    m_started.store(false, std::memory_order_release);
    for (const auto& node : m_nodes)
        node->stopProcessing();
}

void CPAudioGraph::addNode(const std::shared_ptr<CPAudioNode>& node)
{
    if (containsNode(*node))
        return;
    // graph() locks a weak pointer, so a node whose former graph has been destroyed counts as
    // free.
    platform::check(node->graph() == nullptr, "a node belongs to one graph at a time");
    node->m_graph = weak_from_this();
    m_nodes.push_back(node);
    // start() has already gone through its members, so a node that joins later is prepared here;
    // otherwise isProcessing() would stay false and pull() would skip it.
    if (isStarted())
        node->prepareForGraph(m_sampleRate, m_frameCount, m_channelCount);
}

void CPAudioGraph::removeNode(const std::shared_ptr<CPAudioNode>& node)
{
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (found == m_nodes.end())
        return;
    if (auto* input = dynamic_cast<CPAudioInput*>(node.get()))
        input->input().disconnect();
    if (auto* output = dynamic_cast<CPAudioOutput*>(node.get()); output && output->output())
        output->output()->disconnect();
    node->stopProcessing();
    node->m_graph.reset();
    // Erased last, because `node` may be a reference to this very element, taken from nodes().
    m_nodes.erase(found);
}

bool CPAudioGraph::containsNode(const CPAudioNode& node) const noexcept
{
    return std::any_of(m_nodes.begin(), m_nodes.end(), [&](const auto& member) { return member.get() == &node; });
}

// A node without an input is never an end, so a source wired to nothing is not rendered. A node
// that feeds one outside this graph still counts as an end.
bool CPAudioGraph::isEnd(CPAudioNode& node) const noexcept
{
    if (!dynamic_cast<CPAudioInput*>(&node))
        return false;
    auto* output = dynamic_cast<CPAudioOutput*>(&node);
    CPAudioInputPort* fed = output && output->output() ? output->output()->connectedInput() : nullptr;
    return fed == nullptr || !containsNode(fed->owner());
}

void CPAudioGraph::render(uint64_t) noexcept
{
    if (!isStarted() || !m_cycle)
        return;
    for (const auto& node : m_nodes)
        if (isEnd(*node))
            pull(*node, 0);
}

// Recursion reaches the top of the chain first and renders on the way back. For source → effect →
// sink, pull(sink, 0) calls pull(effect, 1), which calls pull(source, 2); that one silences the
// buffer, then source, effect and sink render in turn.
void CPAudioGraph::pull(CPAudioNode& node, size_t depth) noexcept
{
    auto* input = dynamic_cast<CPAudioInput*>(&node);
    CPAudioOutputPort* upstream = input ? input->input().connectedOutput() : nullptr;
    // The depth bound stops a wiring that loops back on itself.
    if (upstream && depth < m_nodes.size() && containsNode(upstream->owner()))
        pull(upstream->owner(), depth + 1);
    else
        m_cycle->silence();
    if (node.isProcessing() && !node.bypassed())
        node.render(m_cycle->deinterleavedFrames(), m_cycle->channels(), m_cycle->frames());
}

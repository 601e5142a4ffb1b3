// TNAudioNodeLoader: applying models to the gain, boost and effect nodes, and rebuilding the chain when the effects change.
#include "TNAudioNodeLoader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CPAudioNode+TNAudioTap.h"
#include "CPAudioPorts.h"
#include "CPSourceAudioNode.h"
#include "HDXDispatchQueue.h"
#include "TNAudioTap.h"

TNAudioNodeLoader::TNAudioNodeLoader(std::shared_ptr<CPAudioGraph> graph)
    : m_graphQueue(graph->queue())
    , m_graph(std::move(graph))
    , m_sourceNode(CPSourceAudioNode::create())
    , m_sinkNode(CPSinkAudioNode::create())
{
}

TNAudioNodeLoader::~TNAudioNodeLoader()
{
    if (m_invalidated)
        return;
    m_invalidated = true;
    m_graphQueue->dispatchSyncImmed([this] { teardown(); });
}

std::string TNAudioNodeLoader::description() const
{
    char base[48];
    std::snprintf(base, sizeof base, "<TNAudioNodeLoader: %p>", static_cast<const void*>(this));
    return base + (":" + m_model.sourceName());
}

std::vector<std::shared_ptr<CPAudioNode>> TNAudioNodeLoader::chainNodes() const
{
    std::vector<std::shared_ptr<CPAudioNode>> chain;
    for (const auto& pair : *m_effectNodes)
        chain.push_back(pair.node);
    chain.push_back(m_boostNode);
    chain.push_back(m_gainNode);
    return chain;
}

void TNAudioNodeLoader::setModel(TNAudioTapModel model)
{
    const bool unchanged = model == m_model;
    m_model = std::move(model);
    if (!unchanged)
        applyModel(m_model);
}

void TNAudioNodeLoader::applyModel(const TNAudioTapModel& model)
{
    if (m_invalidated)
        return;
    // Volume at or below unity is the players' business, not the graph's.
    setEnabled(*m_gainNode, model.volume() > 1.0f);
    m_gainNode->setPeakLimiting(true);
    m_gainNode->setGain(std::max(model.volume(), 1.0f));
    m_boostNode->setPush(model.boost() ? 1.0f : 0.0f);
    updateEffects(model);
    for (const auto& pair : *m_effectNodes) {
        if (pair.effect.node->hasError())
            continue;
        setEnabled(*pair.node, pair.effect.enabled && !model.allBypassed());
    }
}

void TNAudioNodeLoader::updateEffects(const TNAudioTapModel& model)
{
    const auto& effects = model.effects();
    const bool same = effects.size() == m_effectNodes->size()
        && std::equal(effects.begin(), effects.end(), m_effectNodes->begin(),
            [](const TNAudioTapEffect& effect, const EffectNode& pair) { return effect == pair.effect; });
    if (same && !m_isStarting)
        return;
    rebuildChain(model);
}

void TNAudioNodeLoader::rebuildChain(const TNAudioTapModel& model)
{
    const bool wasStarted = m_graph->isStarted();
    replaceEffectNodes(model.effects());
    connectChain(chainNodes());
    if (wasStarted)
        m_graph->start();
    m_isStarting = false;
}

void TNAudioNodeLoader::replaceEffectNodes(const std::vector<TNAudioTapEffect>& effects)
{
    const auto current = chainNodes();
    m_graph->stop();
    for (const auto& node : current)
        m_graph->removeNode(node);
    giveBackBorrowedNodes();
    auto replaced = std::exchange(m_effectNodes, std::make_shared<const EffectNodes>(makeEffectNodes(effects)));
    // The old pairs may hold the last references to effect nodes.
    TNAudioTap::releaseOnMainQueue(std::move(replaced));
    for (const auto& node : chainNodes()) {
        if (auto owner = node->graph())
            owner->removeNode(node);
        m_graph->addNode(node);
    }
}

void TNAudioNodeLoader::connectChain(const std::vector<std::shared_ptr<CPAudioNode>>& chain)
{
    auto* upstream = dynamic_cast<CPAudioOutput*>(m_sourceNode.get());
    for (const auto& node : chain) {
        auto* input = dynamic_cast<CPAudioInput*>(node.get());
        if (!input)
            continue;
        if (upstream && upstream->output())
            upstream->output()->connectToInput(input->input());
        upstream = dynamic_cast<CPAudioOutput*>(node.get());
        if (!upstream)
            return;
    }
    auto* sink = dynamic_cast<CPAudioInput*>(m_sinkNode.get());
    if (upstream && upstream->output() && sink)
        upstream->output()->connectToInput(sink->input());
}

void TNAudioNodeLoader::teardown()
{
    m_graph->stop();
    for (const auto& node : chainNodes())
        m_graph->removeNode(node);
    m_graph->removeNode(m_sourceNode);
    m_graph->removeNode(m_sinkNode);
    giveBackBorrowedNodes();
    m_effectNodes = std::make_shared<const EffectNodes>();
}

TNAudioNodeLoader::EffectNodes TNAudioNodeLoader::makeEffectNodes(const std::vector<TNAudioTapEffect>& effects)
{
    EffectNodes pairs;
    for (const auto& effect : effects)
        pairs.push_back({effect, effect.node});
    return pairs;
}

void TNAudioNodeLoader::giveBackBorrowedNodes()
{
    for (const auto& pair : *m_effectNodes)
        if (pair.node != pair.effect.node && pair.effect.pushNode)
            pair.effect.pushNode(pair.node);
}

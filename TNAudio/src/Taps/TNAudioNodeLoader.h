// TNAudioNodeLoader: keeps a processing graph in step with a tap model: effects, then boost, then gain, between a source and a sink.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CPAudioGraph.h"
#include "CPCompressorNode.h"
#include "CPGainEffectsNode2.h"
#include "TNAudioTapModel.h"

class HDXDispatchQueue;

// A new model is applied only when it differs from the one applied (the
// model's own equality, so a volume move under 0.0001 changes nothing); the
// chain is rebuilt only when the list of effects changes, or on the first
// model applied, so a parameter change never interrupts the audio. After
// teardown (once) models are kept but no longer applied.
//
// Everything runs on the graph's queue: the loader takes no lock. Lists of
// effect nodes that a rebuild replaces are released on the main queue, so no
// node's teardown runs on the graph's (real-time) queue. Destroying a loader
// that was not torn down tears it down synchronously on that queue.
class TNAudioNodeLoader {
public:
    struct EffectNode {
        TNAudioTapEffect effect;
        // The effect's own node, or one taken from its node supply.
        std::shared_ptr<CPAudioNode> node;
    };
    using EffectNodes = std::vector<EffectNode>;

    explicit TNAudioNodeLoader(std::shared_ptr<CPAudioGraph> graph);
    virtual ~TNAudioNodeLoader();
    TNAudioNodeLoader(const TNAudioNodeLoader&) = delete;
    TNAudioNodeLoader& operator=(const TNAudioNodeLoader&) = delete;

    // "<TNAudioNodeLoader: 0x…>:" and the model's source name.
    std::string description() const;

    const std::shared_ptr<HDXDispatchQueue>& graphQueue() const { return m_graphQueue; }
    const std::shared_ptr<CPAudioGraph>& graph() const { return m_graph; }
    const std::shared_ptr<CPGainEffectsNode2>& gainNode() const { return m_gainNode; }
    const std::shared_ptr<CPCompressorNode>& boostNode() const { return m_boostNode; }
    const std::shared_ptr<CPAudioNode>& sourceNode() const { return m_sourceNode; }
    const std::shared_ptr<CPAudioNode>& sinkNode() const { return m_sinkNode; }
    const EffectNodes& effectNodes() const { return *m_effectNodes; }
    // The effect nodes in order, then the boost node, then the gain node.
    std::vector<std::shared_ptr<CPAudioNode>> chainNodes() const;

    const TNAudioTapModel& model() const { return m_model; }
    void setModel(TNAudioTapModel model);

    bool isInvalidated() const { return m_invalidated; }
    void setInvalidated() { m_invalidated = true; }

    void applyModel(const TNAudioTapModel& model);
    void updateEffects(const TNAudioTapModel& model);
    void rebuildChain(const TNAudioTapModel& model);
    void replaceEffectNodes(const std::vector<TNAudioTapEffect>& effects);
    // Wires the source, the chain nodes that take input, and the sink, in
    // order; a node that takes input but gives none ends the wiring there.
    void connectChain(const std::vector<std::shared_ptr<CPAudioNode>>& chain);
    // Stops the graph, takes every node out and hands borrowed nodes back.
    void teardown();

protected:
    // Pairs each effect with its own node.
    virtual EffectNodes makeEffectNodes(const std::vector<TNAudioTapEffect>& effects);
    void setSourceNode(std::shared_ptr<CPAudioNode> node) { m_sourceNode = std::move(node); }
    void setSinkNode(std::shared_ptr<CPAudioNode> node) { m_sinkNode = std::move(node); }

private:
    void giveBackBorrowedNodes();

    const std::shared_ptr<HDXDispatchQueue> m_graphQueue;
    const std::shared_ptr<CPAudioGraph> m_graph;
    const std::shared_ptr<CPGainEffectsNode2> m_gainNode = CPGainEffectsNode2::create();
    const std::shared_ptr<CPCompressorNode> m_boostNode = CPCompressorNode::create();
    std::shared_ptr<CPAudioNode> m_sourceNode;
    std::shared_ptr<CPAudioNode> m_sinkNode;
    // Shared so that a replaced list can be handed to the main queue whole.
    std::shared_ptr<const EffectNodes> m_effectNodes = std::make_shared<const EffectNodes>();
    bool m_isStarting = true;
    bool m_invalidated = false;
    TNAudioTapModel m_model = TNAudioTapModel::defaultModel();
};

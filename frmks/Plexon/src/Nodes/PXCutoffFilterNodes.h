// PXLowPassFilterNode and PXHiPassFilterNode: the cutoff filters and their editor's step.
#pragma once

#include "PXNode.h"
#include "WLFilterNodes.h"

class PXLowPassFilterNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXLowPassFilterNode"; }
    std::shared_ptr<WLLowPassFilterNode> lowPass() const { return typedGraphNode<WLLowPassFilterNode>(); }
    // A cutoff of 999 steps by 10, one of exactly 1000 already by 100. The step is computed from
    // the graph node on each call, so it follows the cutoff without being stored.
    float stepSize() const { return lowPass()->cutoffFrequency() < 1000 ? 10 : 100; }

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& key) const override
    {
        // The step can be read by key path but is not handled for writing here. Any other key goes
        // to PXNode.
        return key == "stepSize" ? std::optional<Value>(Value(stepSize())) : PXNode::ownValueForKeyPath(key);
    }
};

class PXHiPassFilterNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXHiPassFilterNode"; }
    std::shared_ptr<WLHiPassFilterNode> hiPass() const { return typedGraphNode<WLHiPassFilterNode>(); }
    float stepSize() const { return hiPass()->cutoffFrequency() > 1000 ? 10 : 100; }

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& key) const override
    {
        return key == "stepSize" ? std::optional<Value>(Value(stepSize())) : PXNode::ownValueForKeyPath(key);
    }
};

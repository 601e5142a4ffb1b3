// PXBalanceNode and PXPanNode: where the sound sits between the sides, titled for presets.
#pragma once

#include "PXNode.h"
#include "WLStereoNodes.h"

class PXBalanceNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXBalanceNode"; }
    std::shared_ptr<WLBalanceNode> balance() const { return typedGraphNode<WLBalanceNode>(); }
    // "Centered", "Left 30%", "Right 100%".
    std::optional<std::string> presetTitle() const override;
};

class PXPanNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXPanNode"; }
    std::shared_ptr<WLPanNode> pan() const { return typedGraphNode<WLPanNode>(); }
    std::optional<std::string> presetTitle() const override;
};

// PXHeadphoneEQNode: a parametric equaliser whose bands come from a headphone profile.
#pragma once

#include "PXParametricEqualizerNode.h"
#include "WLHeadphoneEQNode.h"

class PXHeadphoneEQNode : public PXParametricEqualizerNode {
public:
    using PXParametricEqualizerNode::PXParametricEqualizerNode;
    std::string className() const override { return "PXHeadphoneEQNode"; }
    std::shared_ptr<WLHeadphoneEQNode> headphoneEQ() const { return typedGraphNode<WLHeadphoneEQNode>(); }

    std::string providerName() const { return headphoneEQ()->providerName(); }
    std::string profileName() const { return headphoneEQ()->profileName(); }
    // The profile's bands are not for editing one by one: only the enabled parameter.
    std::vector<PXNodeParameter> parameters() const override { return PXNodeParameter::defaultParameters(*this); }

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override
    {
        if (keyPath == "providerName")
            return Value(providerName());
        if (keyPath == "profileName")
            return Value(profileName());
        return PXParametricEqualizerNode::ownValueForKeyPath(keyPath);
    }
};

// PXSimpleCompressorNode: the compressor's named modes over its three amounts.
#pragma once

#include <array>

#include "PXNode.h"
#include "WLSimpleCompressorNode.h"

// The two numbers' single-precision values differ by less than the tolerance.
bool areAlmostEqual(double a, double b, float tolerance);

struct PXCompressorMode {
    const char* name;
    float push;
    float speed;
    float makeup;
};

class PXSimpleCompressorNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXSimpleCompressorNode"; }
    std::shared_ptr<WLSimpleCompressorNode> compressor() const { return typedGraphNode<WLSimpleCompressorNode>(); }

    static const std::array<PXCompressorMode, 5>& modePresets();
    // "Off" when no mode matches all three amounts.
    std::string mode() const;
    // A name that is no mode sets "Off".
    void setMode(const std::string& name);
    // The titles of the mode menu, in order.
    static std::vector<std::string> modeMenuItems();

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;
};

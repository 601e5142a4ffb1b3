// PX10BandEqualizerNode: the ten-band equaliser's band keys, sparkline and preset icon.
#pragma once

#include "PXNode.h"
#include "WL10BandEqualizerNode.h"

class PX10BandEqualizerNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PX10BandEqualizerNode"; }
    std::shared_ptr<WL10BandEqualizerNode> eq() const { return typedGraphNode<WL10BandEqualizerNode>(); }

    // The band a key "band<digits>…" addresses, from 0; none for a key of
    // another form or a band the equaliser does not have.
    static std::optional<int> bandOfKey(const std::string& key);
    // The gains of bands 0 to 9 as ten floats in the machine's byte order.
    std::vector<uint8_t> sparklineData() const;
    std::optional<std::string> presetIconMarkup() const override;

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;
};

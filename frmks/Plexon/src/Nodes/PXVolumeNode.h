// PXVolumeNode: gain, overdrive and mute of the volume effect, with the values its editor shows.
#pragma once

#include "PXNode.h"
#include "WLVolumeNode.h"

class PXVolumeNode : public PXNode {
public:
    using PXNode::PXNode;
    std::string className() const override { return "PXVolumeNode"; }

    std::shared_ptr<WLVolumeNode> volume() const { return typedGraphNode<WLVolumeNode>(); }

    float gain() const { return volume()->gain(); }
    // Lowering to 0.005 or below mutes; any other gain unmutes.
    void setGain(float gain);
    float totalGain() const { return volume()->gain() * volume()->overdrive(); }
    float smartOverdrive() const { return std::max(1.0f, volume()->overdrive()); }
    // Keeps the total gain where it can.
    void setSmartOverdrive(float overdrive);

    std::string axValue() const;
    std::string axHelp() const;
    std::vector<std::string> volumeStyles() const;
    std::optional<std::string> presetTitle() const override;

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;
};

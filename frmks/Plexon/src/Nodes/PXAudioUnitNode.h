// PXAudioUnitNode: an Audio Unit effect, its editor-side instance kept in step with its graph node, and its parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "PXAUNodeDescriptor.h"
#include "PXNode.h"
#include "VLAUInstance.h"
#include "WLAudioUnitNode.h"

// "__paramID__" and the parameter identifier as a signed 32-bit number.
std::string AudioUnitKeyForParameterID(AudioUnitParameterID identifier);
// The parameter a key names: the prefix followed by a signed 32-bit decimal
// number and nothing else. Any other text names none, so every identifier,
// all bits set included, has a key, and no malformed key reaches a parameter.
std::optional<AudioUnitParameterID> AudioUnitParameterIDFromKey(const std::string& key);
// The text of a parameter's unit, as the editors show it.
std::string PXAudioUnitParameterUnitText(const AudioUnitParameterInfo& info);

// Main thread. Edits made in the instance (by the unit's own editor or the
// generic one) reach the graph node's settings and are committed; restores
// and presets reach the instance.
class PXAudioUnitNode : public PXNode {
public:
    PXAudioUnitNode(std::shared_ptr<PXNodeDescriptor> descriptor, std::shared_ptr<WLNode> graphNode);
    ~PXAudioUnitNode() override;
    std::string className() const override { return "PXAudioUnitNode"; }

    std::shared_ptr<WLAudioUnitNode> auNode() const { return typedGraphNode<WLAudioUnitNode>(); }
    const std::shared_ptr<VLAUDescriptor>& unitDescriptor() const { return m_unit; }
    // Made and loaded on first use.
    const std::shared_ptr<VLAUInstance>& auInstance();
    bool hasInstance() const { return m_instance != nullptr; }

    // Empty until the unit has loaded; then the enabled parameter and one per unit parameter.
    std::vector<PXNodeParameter> parameters() const override;
    // Only a parameter key of a loaded unit; the instance's report announces the change.
    bool setParameterValue(double value, const std::string& identifier) override;

    // The unit's settings alone.
    std::shared_ptr<PXPreset> preset() const override;
    // Takes bare settings (an Audio Unit preset file) or the wrapped form.
    [[nodiscard]] platform::Result<void> updateFromPreset(const PXPreset& preset) override;
    [[nodiscard]] platform::Result<void> updateFromPlist(const Value& plist) override;

    const Value& genericGroupExpansion() const { return m_genericGroupExpansion; }
    void setGenericGroupExpansion(const Value& expansion) { m_genericGroupExpansion = expansion; }

    void _updateAU();
    void _updateGraphNode();

protected:
    std::optional<Value> ownValueForKeyPath(const std::string& keyPath) const override;
    bool setOwnValueForKeyPath(const Value& value, const std::string& keyPath) override;

private:
    std::shared_ptr<VLAUDescriptor> m_unit;
    std::shared_ptr<VLAUInstance> m_instance;
    VLAUInstance::ObserverToken m_parameterObserver;
    VLAUInstance::ObserverToken m_parameterListObserver;
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_changeObserver;
    Value m_genericGroupExpansion = platform::foundation::Dictionary();
};

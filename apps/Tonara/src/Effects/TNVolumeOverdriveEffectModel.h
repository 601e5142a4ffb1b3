// TNVolumeOverdriveEffectModel: the volume boost, a gain of 1x to 4x whose level also sets how far its source's volume may go.
#pragma once

// The boost factor and total gain live in the node ("smartOverdrive" and
// "totalGain", 1 when absent). Every change of the boost, the enabled flag
// or the chain ends in updateSourceModel: on the next model-change flush, or
// a later turn of the main queue, the source's volume is pulled within the
// range the source allows now. Records add "totalGain" (the boost factor);
// older ones carry "overdrive". Main thread.

#include "TNEffectModel.h"

class TNVolumeOverdriveEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNVolumeOverdriveEffectModel";
    static constexpr const char* kOverdriveParameter = "smartOverdrive";

    TNVolumeOverdriveEffectModel();

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string presetGroupName() const override { return "Volume"; }

    float totalGain() const;
    float nodeOverdrive() const;
    // Commits when the value differs from the node's.
    void setNodeOverdrive(float overdrive);

    // 1 to 4: the floor of the factor, 1 at most for 1, then 2, 3, and 4 for anything above.
    static int boostLevel(double factor);
    std::string overdriveSelection() const;
    bool overdrive1x() const { return boostLevel(nodeOverdrive()) == 1; }
    bool overdrive2x() const { return boostLevel(nodeOverdrive()) == 2; }
    bool overdrive3x() const { return boostLevel(nodeOverdrive()) == 3; }
    bool overdrive4x() const { return boostLevel(nodeOverdrive()) == 4; }
    // "2x", "3x" or "4x"; any other text is 1.
    void selectOverdrive(const std::string& level);

    void setEnabled(bool enabled) override;
    void didAddToParent() override;
    void removeFromParent() override;
    void updateSourceModel();
    std::string axValueDescription() const override;

    void encode(Dictionary& record, const StorageContexts& contexts) const override;
    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;
    std::vector<EffectParameterEntity> parameterEntities() const override;
    platform::concurrency::Async<void> setParameter(EffectParameterEntity entity, double value) override;

protected:
    bool acceptsNode(const PXNode& node) const override;
};

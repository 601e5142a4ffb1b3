// TNEqualizerEffectModel: the 10-band equaliser effect: its presets, older records and the short band names Shortcuts may use.
#pragma once

// Older records name the kind "com.velmora.10-Band EQ" and keep the band
// values flat in "nodeSettings" (0 … 1 under "band<n>", the preamp under
// "preamp"); reading brings them into the node's current form first. Band
// parameters are "band<n>Gain"; "band<n>" alone stands for it. Main thread.

#include "TNEffectModel.h"

inline constexpr const char* kOlderEqualizer10NodeUID = "com.velmora.10-Band EQ";

class TNEqualizerEffectModel : public TNEffectModel {
public:
    static constexpr const char* kStorableClassName = "TNEqualizerEffectModel";

    // The base's effect, then a node of the 10-band kind.
    TNEqualizerEffectModel();

    std::string className() const override { return kStorableClassName; }
    std::string_view storableClassName() const override { return kStorableClassName; }
    std::string presetType() const override;
    std::string presetGroupName() const override { return "Equalizer10"; }

    platform::Result<void> decode(const Dictionary& record, const LoadContexts& contexts) override;
    // The record with older flat settings brought into the node's form; other records unchanged.
    static Dictionary migratedRecord(Dictionary record);
    // "band<n>" without "Gain" gets it; anything else stays.
    static std::string parameterIdentifier(const std::string& identifier);

    std::optional<EffectParameterEntity> parameter(const std::string& identifier) const override;
    platform::concurrency::Async<void> setParameter(EffectParameterEntity entity, double value) override;

protected:
    bool acceptsNode(const PXNode& node) const override;
};

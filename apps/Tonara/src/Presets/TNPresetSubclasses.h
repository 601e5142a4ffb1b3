// The presets of particular effect kinds: a unit's factory presets, Audio Unit user presets, the 10-band
// equaliser's presets, and the placeholder of a preset known only by its name.
#pragma once

// The contract:
// - TNFactoryPreset: equal to settings whose unit state carries the same
//   non-empty "name"; applying keeps the effect's two generic-interface
//   preferences as they are (value or absence).
// - TNAUPreset: records of the older form ("audioUnitSettings",
//   "audioUnitUid" inside "settings") are moved to the node keys on reading
//   and applying, and the running instance's identity is dropped after a read.
//   Equal to a state that differs only in its names, or with any state when
//   both names are the same, not empty and not "Manual".
// - TN10BandEQPreset: reading brings older settings (band values 0…1 under
//   keys without "Gain", "preamp") to the current form (-1…1, "bandNGain",
//   "preampGain", which is always present afterwards); the ten points of its
//   curve lie in 0…1.
// - TNLegacyPreset: applying is refused with an error; it changes nothing.
// None adds stored keys. Main thread, as the base.

#include <vector>

#include "TNPreset.h"

class TNFactoryPreset : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TNFactoryPreset";
    std::string_view storableClassName() const override { return kStorableClassName; }

    bool isEqualToSettings(const platform::foundation::Dictionary& settings, bool printingChanges) const override;
    platform::Result<void> applySettings(platform::foundation::Dictionary& settings) const override;
};

class TNAUPreset : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TNAUPreset";
    std::string_view storableClassName() const override { return kStorableClassName; }

    bool isEqualToSettings(const platform::foundation::Dictionary& settings, bool printingChanges) const override;
    platform::Result<void> applySettings(platform::foundation::Dictionary& settings) const override;
    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // The record with its "settings" (always present afterwards) moved from the older keys.
    static platform::foundation::Dictionary migrateAudioUnitSettings(platform::foundation::Dictionary record);
};

class TN10BandEQPreset : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TN10BandEQPreset";
    std::string_view storableClassName() const override { return kStorableClassName; }

    platform::Result<void> decode(const platform::foundation::Dictionary& record, const LoadContexts& contexts) override;

    // The number under the key, clamped to -1…1; 0 for none or another kind.
    double gain(const std::string& key) const;
    // Ten points in 0…1, one per band, lifted by a quarter of the preamp.
    virtual std::vector<double> sparklinePoints() const;
    platform::foundation::Array sparklinePointArray() const;
    static platform::foundation::Dictionary MigrateCPKStyleToWLStyle(const platform::foundation::Dictionary& settings);
};

inline constexpr const char* kUnknownPresetApplyMessage =
    "Attempting to apply settings from an unknown preset. This should never happen outside of development.";

class TNLegacyPreset : public TNPreset {
public:
    static constexpr const char* kStorableClassName = "TNLegacyPreset";
    std::string_view storableClassName() const override { return kStorableClassName; }

    platform::Result<void> applySettings(platform::foundation::Dictionary& settings) const override;
};

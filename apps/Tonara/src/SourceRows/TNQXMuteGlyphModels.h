// TNQXMuteGlyphModels: which speaker or microphone a mute button draws: five shared speaker glyphs (muted, three
// levels up to full volume, the boost range) and ten shared microphone glyphs (live and muted, four level dots each).
#pragma once

// Each set is made once per process, on first use, by whichever thread asks
// first, and never changed: any thread reads them. The same inputs always
// give the same instance, so a glyph changes exactly when its model object
// does, which is what a binding compares. Bindings read the models through
// key paths (TNModelSource's "muteSpeaker" and "muteMic", then the property
// names below); asking for either set registers those paths.
//
// Volumes come from anywhere (device windows pass a device's value): a
// volume that is no number reads as muted for the speaker and as silent for
// the microphone, and volumes below 0 read as 0.
//
//     const auto& glyph = TNQXMuteSpeakerModel::speakerWithMuted(false, 0.5f);   // index 2
//     row->valueForKeyPath("muteSpeaker.ringsImage");

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/SymbolImage.h"

class TNQXMuteSpeakerModel {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr int kLevels = 5;
    static constexpr double kRingsPointSize = 14.5;
    // The custom symbols of the bundle the glyph is drawn with: the body, and
    // the rings of index N under this name followed by "." and N.
    static constexpr const char* kSymbolStem = "speaker-volume";

    // Index 0 when muted; 4 above 1.0; else 1 + min(2, p × 3 / 100), p the
    // whole percent of volume + 0.001 (0 % to 33 % index 1, to 66 % index 2,
    // to 100 % index 3).
    static const std::shared_ptr<const TNQXMuteSpeakerModel>& speakerWithMuted(bool muted, float volume);
    static int indexForMuted(bool muted, float volume);
    // All five, by index.
    static const std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, kLevels>& shared();
    // The rings' symbol at 14.5 points, made once per name and size; none when the bundle has no such symbol.
    static std::shared_ptr<platform::appkit::SymbolImage> ringsImageNamed(const std::string& name);
    // "speaker-volume.3:14.5"
    static std::string ringsCacheKey(const std::string& name);

    TNQXMuteSpeakerModel(PassKey, int index);
    int level() const { return m_index; }
    const std::string& symbolName() const { return m_symbolName; }
    // None when the symbol is missing.
    const std::shared_ptr<platform::appkit::SymbolImage>& ringsImage() const { return m_ringsImage; }
    // 0 muted, 1 the three ordinary levels, 2 the boost range.
    int ringsPhase() const { return m_index == 0 ? 0 : m_index == 4 ? 2 : 1; }
    // The faint full set of rings behind the lit ones, at the three ordinary levels.
    bool offRingsVisible() const { return m_index >= 1 && m_index <= 3; }

private:
    int m_index;
    std::string m_symbolName;
    std::shared_ptr<platform::appkit::SymbolImage> m_ringsImage;
};

class TNQXMuteMicModel {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    static constexpr int kLevels = 5;
    static constexpr int kDots = 4;

    // The glyph of `muted` at level volume × 4 rounded half away from zero,
    // within 0 to 4: the dots show the volume even while muted.
    static const std::shared_ptr<const TNQXMuteMicModel>& micWithMuted(bool muted, float volume);
    static int levelForVolume(float volume);

    TNQXMuteMicModel(PassKey, bool muted, int level);
    bool muted() const { return m_muted; }
    int level() const { return m_level; }
    // Dot N is lit when the level is above N.
    bool dotActive(int dot) const { return dot >= 0 && dot < m_level; }
    // ["muted"] for a muted source, else none.
    std::vector<std::string> styles() const;

private:
    bool m_muted;
    int m_level;
};

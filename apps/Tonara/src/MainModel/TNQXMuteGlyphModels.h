// TNQXMuteGlyphModels: the shared glyph models the mute button draws: five speaker levels and the microphone.
#pragma once

// Stand-ins until the source rows' layer lands with its glyph drawing: each
// model is made once and shared by every row, so a row that keeps its level
// hands its view the same object. Any thread reads them.

#include <array>
#include <memory>

class TNQXMuteSpeakerModel {
public:
    static constexpr int kLevels = 5;
    // Level 0 muted, 1 to 3 by loudness, 4 above 100 %.
    static const std::array<std::shared_ptr<const TNQXMuteSpeakerModel>, kLevels>& shared();

    explicit TNQXMuteSpeakerModel(int level) : m_level(level) { }
    int level() const { return m_level; }

private:
    int m_level;
};

class TNQXMuteMicModel {
public:
    // The microphone glyph for the visual mute state; the volume does not change the microphone's drawing.
    static const std::shared_ptr<const TNQXMuteMicModel>& micWithMuted(bool muted, float volume);

    explicit TNQXMuteMicModel(bool muted) : m_muted(muted) { }
    bool muted() const { return m_muted; }

private:
    bool m_muted;
};

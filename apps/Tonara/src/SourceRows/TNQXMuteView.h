// TNQXMuteView: the glyph inside a source row's mute button, as markup: a speaker whose rings follow the volume, or
// a microphone with four level dots for input sources, tinted in the mute colour while the source is silent, with
// the timed-mute ring around it while a timed mute runs.
#pragma once

// A pure description: node() returns one node, whose behaviour is all in the
// keys it binds (relative to the row's model, a TNModelSource), the glyph
// models (TNQXMuteGlyphModels) and the ring (TNQXSourceMuteTimerRing). The
// microphone, its dots and the ring are built only when their keys are
// given; the microphone shows, 2 points left, while `usesMicrophoneKey` is
// true and the speaker hides then. The ring shows only while the source is
// visually muted. The platform's declarative views never host this glyph:
// the popover builds it as markup only. Main thread, as the interface code
// that builds markup.
//
//     TNQXMuteView glyph;   // the keys a source row binds, 20 points square
//     auto node = glyph.node();

#include <optional>
#include <string>

#include "QXMarkupNode.h"

struct TNQXMuteView {
    // The real mute flag: the microphone's slashed or plain symbol.
    std::string mutedKey = "muted";
    // Muted, or the volume at or below 0.001: the mute tint, and the ring's showing.
    std::string visualMutedKey = "muteVisualMuted";
    std::optional<std::string> usesMicrophoneKey = "muteUsesMicrophone";
    // A TNQXMuteSpeakerModel.
    std::string speakerKey = "muteSpeaker";
    // A TNQXMuteMicModel.
    std::optional<std::string> micKey = "muteMic";
    std::optional<std::string> timerActiveKey = "muteTimerActive";
    // The timed mute's progress, 0 to 1.
    std::optional<std::string> timerProgressKey = "muteTimerProgress";
    double size = 20;

    QXMarkupNode node() const;

    // The parts, from the outside in.
    QXMarkupNode speakerGlyph() const;
    QXMarkupNode microphoneGlyph() const;
    QXMarkupNode timerRing() const;
};

// MuteMarkMarkup: the mute mark's painters as markup gives them, the mark as a node of its own, and the modifier that
// cuts the mark out of a gauge and lays the mark over it.
#pragma once

// The meter items' level strips and the status item's volume segments take
// the modifier with "muteOverlayVisible": while the key is true the mark
// glides in over the content (0.3 s) and the content is cut away around it.
//
//     QXMarkupNode strip = muteKnockoutOverlay(levelStrip, "muteOverlayVisible");

#include <string>

#include "QXMarkupNode.h"

// "xmark" at 12 points bold, scale 1, centred, in the status colour, gliding over 0.3 s; the knock-out painter's
// dictionary is the same under its own class.
MarkupDictionary muteMarkPainterInfo();
MarkupDictionary muteKnockoutPainterInfo();

// A mark view bound to `key`, `size` points square, out of hit testing with all below it.
QXMarkupNode muteMarkNode(const std::string& key, double size);
// `content` inside a knock-out view bound to `key` (stem "muteKnockout"), under a 15-point mark for the same key, in
// an overlay that does not clip.
QXMarkupNode muteKnockoutOverlay(const QXMarkupNode& content, const std::string& key);

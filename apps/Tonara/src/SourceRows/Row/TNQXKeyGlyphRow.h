// TNQXKeyGlyphRow: a shortcut shown as a short row of key glyphs at the trailing edge of an options row.
#pragma once

// A fixed-size row (the given width, 16 points high) that takes no clicks
// and is hidden from assistive technologies: a flexible spacer, then one
// 13 × 13 cell per glyph, in order, its text in "secondaryContent" at the
// given size and nearest named weight, centred, cut short at the tail; the
// font and colour are fixed against the environment's restyling. Without
// glyphs, only the spacer.
//
//     QXMarkupNode glyphs = TNQXKeyGlyphRow::markup({"⌥", "⌘", "B"}, 55, 13, kFontWeightRegular);

#include <string>
#include <vector>

#include "QXMarkupNode.h"

struct TNQXKeyGlyphRow {
    static constexpr double kHeight = 16;
    static constexpr double kCellSide = 13;

    static QXMarkupNode markup(const std::vector<std::string>& glyphs, double width, double fontSize, double weight);
};

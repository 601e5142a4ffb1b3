// TNQXKeyGlyphRow: the spacer and the glyph cells.
#include "TNQXKeyGlyphRow.h"

#include "MarkupInfoValues.h"
#include "QXMarkupColor.h"
#include "QXMarkupLabel.h"
#include "platform/Foundation/Value.h"

using platform::foundation::Value;

namespace {

// Builds the node for a fixed-size row of key glyphs. The spacer is placed before the cells, so it
// takes up the width they leave over and pushes them to the trailing edge.
constexpr uint64_t kTruncateTail = 4;

} // namespace

QXMarkupNode TNQXKeyGlyphRow::markup(const std::vector<std::string>& glyphs, double width, double fontSize, double weight)
{
    // Three glyphs take 3 × 13 = 39 points, so a width of 55 leaves 16 for the spacer and whatever
    // gaps the stack adds. The width is not derived from the glyph count; the caller has to choose
    // one that fits.
    std::vector<QXMarkupNode> children {QXMarkupNode::spacer()};
    for (const std::string& glyph : glyphs) {
        children.push_back(QXMarkupLabel::textStyle(QXMarkupLabel::label(glyph), QXMarkupColor::catalog("secondaryContent"),
            QXMarkupHAlign::Centre, QXMarkupVAlign::Centre, kTruncateTail, std::nullopt, fontSize, weight)
                .size(kCellSide, kCellSide)
                .attribute("qxFontLocked", Value(true))
                .attribute("qxForegroundStyleLocked", Value(true)));
    }
    return QXMarkupNode::stack("hstack", "left", std::nullopt, "x", {}, std::move(children))
        .size(width, kHeight)
        .attribute("qxDenyHitTest", markupInteger(2))
        .attribute("axIsIgnored", Value(true));
}

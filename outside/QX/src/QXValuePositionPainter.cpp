// QXValuePositionPainter: the knob's size and insets, and its place for a value.
#include "QXValuePositionPainter.h"

#include <algorithm>
#include <cmath>

platform::Result<void> QXValuePositionPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    // The size is either a child info with "w" and "h" or one number for a square: 20 gives 20 by
    // 20, a child with only "w" 12 gives 12 by 8. Negative sizes become 0.
    if (auto size = painterInfo->childInfoForKey("qxPositionSize")) {
        positionSize = CGSizeMake(std::max(0.0, size->floatForKey("w", 8)), std::max(0.0, size->floatForKey("h", 8)));
    } else {
        const double side = std::max(0.0, painterInfo->floatForKey("qxPositionSize", 8));
        positionSize = CGSizeMake(side, side);
    }
    positionInsets = painterInfo->insetsForKey("qxPositionInsets", {});
    return {};
}

CGRect QXValuePositionPainter::knobRectForValue(CGRect rect, double value) const
{
    // Clamping would let NaN through into the rectangle, so a value that is not finite counts as
    // 0, infinity included.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    const CGRect track = CGRectMake(rect.origin.x + positionInsets.left, rect.origin.y + positionInsets.top,
        rect.size.width - positionInsets.left - positionInsets.right, rect.size.height - positionInsets.top - positionInsets.bottom);
    const double w = positionSize.width, h = positionSize.height;
    // A square track counts as level. A 16 by 16 knob at 0.25 in a 100 by 20 track sits at x = 84
    // * 0.25 = 21, y = 2. A knob longer than the track stays at its start.
    if (track.size.width >= track.size.height) {
        const double x = track.origin.x + std::max(0.0, track.size.width - w) * v;
        return CGRectMake(x, CGRectGetMidY(track) - h / 2, w, h);
    }
    // Upright tracks fill from the bottom.
    const double y = CGRectGetMaxY(track) - h - std::max(0.0, track.size.height - h) * v;
    return CGRectMake(CGRectGetMidX(track) - w / 2, y, w, h);
}

// Empty because the shape belongs at the knob's place only; drawContentWithValue() calls the
// base's version by name to draw it there.
void QXValuePositionPainter::drawRoundRectInRect(CGRect) { }

void QXValuePositionPainter::drawContentWithValue(const std::optional<Value>& value)
{
    const double v = value ? value->doubleValue().value_or(0) : 0;
    QXPainter::drawRoundRectInRect(knobRectForValue(contentRect(), v));
}

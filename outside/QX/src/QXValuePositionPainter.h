// QXValuePositionPainter: a painter that draws a knob placed along its rectangle by a value 0…1.
#pragma once

// The knob is "qxPositionSize" (a number for a square, or {"w", "h"}; 8 by
// default) inside the rectangle less "qxPositionInsets": at 0 its left edge
// meets the track's left, at 1 its right edge the track's right (or the
// bottom and top of a track taller than wide). It is drawn as the painter's
// own rounded shape (fill, frame, radii, shadow), which is not drawn across
// the whole rectangle. A value that is no number, or not finite, counts as
// 0; values are clamped to 0…1. Main thread.

#include "QXPainter.h"

class QXValuePositionPainter : public QXPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }

    // Where the knob lies for `value` in a content rectangle.
    CGRect knobRectForValue(CGRect rect, double value) const;
    void drawRoundRectInRect(CGRect rect) override;
    void drawContentWithValue(const std::optional<Value>& value) override;

    CGSize positionSize{8, 8};
    QXEdgeInsets positionInsets;
};

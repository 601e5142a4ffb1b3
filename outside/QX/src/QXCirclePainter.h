// QXCirclePainter: a painter whose shape is the largest circle centred in its rectangle.
#pragma once

// Filled, framed and shadowed as the rounded shape is; the radii are unused. Main thread.

#include "QXPainter.h"

class QXCirclePainter : public QXPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    // The circle's path, as the frame and inner shadow use it too.
    platform::graphics::Path circlePathForRect(CGRect rect) const;
    void drawRoundRectInRect(CGRect rect) override;
};

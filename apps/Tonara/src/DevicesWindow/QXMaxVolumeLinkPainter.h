// QXMaxVolumeLinkPainter: a column of seven dots that links the Audio Devices window's volume slider to its
// maximum-volume slider.
#pragma once

// Main thread. Dots of diameter 2, 4 apart from the rectangle's top, their
// left edge 1 left of its horizontal middle, in the label colour at 55 %;
// nothing in a rectangle narrower or lower than 2.

#include "QXPainter.h"

class QXMaxVolumeLinkPainter : public QXPainter {
public:
    static constexpr int kDotCount = 7;
    static constexpr double kDotDiameter = 2;
    static constexpr double kDotPitch = 4;
    static constexpr double kOpacity = 0.55;

    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawInRect(CGRect rect, const std::optional<Value>& value) override;
};

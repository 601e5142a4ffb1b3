// TNQXMaxVolumeTrackPainter: diagonal hatching over the part of a slider track beyond a position, the range above the maximum volume.
#pragma once

// The value is an x coordinate in the painter's drawing space. The track is
// the painted view's layout frame less its insets (the painter's flex); the
// hatching is 45° lines 5 points apart in the frame colour, the stroke
// width wide, kept inside the rounded track. Nothing is drawn without a
// layout, a number or a frame colour. Main thread.

#include "QXPainter.h"

class TNQXMaxVolumeTrackPainter : public QXPainter {
public:
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    void drawContentWithValue(const std::optional<Value>& value) override;

    static constexpr double kHatchSpacing = 5;
};

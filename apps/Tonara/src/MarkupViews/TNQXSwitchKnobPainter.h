// TNQXSwitchKnobPainter: the switch's knob, painted over the track or cut out of it.
#pragma once

// A value-position painter (the knob placed along the track by the switch's
// value) that, with "tnPunchOut" set in its info for the styles it was made
// with, clears the knob's shape instead of painting it: the track shows a
// transparent knob, through which whatever lies behind the switch shows.
// Without a drawing context it draws as its base does. Main thread.
//
//     knob.style("on", QXMarkupPainter().setting(Value(true), "tnPunchOut"))

#include "QXValuePositionPainter.h"

class TNQXSwitchKnobPainter : public QXValuePositionPainter {
public:
    [[nodiscard]] platform::Result<void> vlSetInfo(const std::shared_ptr<QXInfo>& info) override;
    std::shared_ptr<QXPainter> copy() const override { return copyOf(*this); }
    // The knob's shape is the whole of what this painter draws, so clearing
    // it here clears all it would paint.
    void drawContentWithValue(const std::optional<Value>& value) override;

    bool punchesOut = false;
};

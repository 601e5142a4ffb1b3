// TNQXMeterDisabledView: the level meter's "disabled" part: a fine diagonal hatch inside a rounded clip, drawn while
// the meter sets `showsHatch`.
#pragma once

// Lines 4 points apart at 45° from the top edge to the leading edge, 1 wide,
// grey at 27 %, clipped to the bounds rounded by min(half the width, half
// the height, 8); at most 65 lines whatever the size, none for a view of 1
// point or less either way. Main thread.

#include "QXDrawView.h"

class TNQXMeterDisabledView : public QXDrawView {
public:
    static constexpr double kSpacing = 4;
    static constexpr int kMostSegments = 65;
    static constexpr double kLineWidth = 1;
    static constexpr double kAlpha = 0.27;

    explicit TNQXMeterDisabledView(CGRect frame = CGRectZero) : QXDrawView(frame) { }
    std::string className() const override { return "TNQXMeterDisabledView"; }

    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

    bool showsHatch() const { return m_showsHatch; }
    void setShowsHatch(bool shows);

    // min(trunc((width + height) / 4) + 2, 64) + 1
    static int hatchSegmentCount(CGSize size);
    static double clipRadius(CGSize size);

private:
    bool m_showsHatch = false;
};

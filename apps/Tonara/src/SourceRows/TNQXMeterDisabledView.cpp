// TNQXMeterDisabledView: the hatch's segments and clip.
#include "TNQXMeterDisabledView.h"

#include <algorithm>
#include <cmath>

#include "platform/CoreGraphics/DrawingContext.h"

// Setting the same value again costs no redraw, so the meter may call this on every update.
void TNQXMeterDisabledView::setShowsHatch(bool shows)
{
    if (m_showsHatch == shows)
        return;
    m_showsHatch = shows;
    setNeedsDisplay(true);
}

// The two extra segments carry the hatch past the far corner: 200 × 20 gives 55 + 2 + 1 = 58
// lines, the last reaching 228 where the corner needs 220. From width + height = 248 on, the count
// stays at 65.
int TNQXMeterDisabledView::hatchSegmentCount(CGSize size)
{
    // Bounded before the conversion, so that no size (however large, or no number) overflows it.
    const double reach = std::clamp((size.width + size.height) * 0.25, 0.0, double(kMostSegments));
    if (std::isnan(reach))
        return 0;
    return std::min(int(reach) + 2, kMostSegments - 1) + 1;
}

// Half the shorter side at most, so opposite corners cannot overlap: 200 × 10 gives 5, 100 × 40
// gives 8.
double TNQXMeterDisabledView::clipRadius(CGSize size)
{
    return std::min({size.width / 2, size.height / 2, 8.0});
}

void TNQXMeterDisabledView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    const CGRect shown = bounds();
    // Written as "not greater than 1" so that a size that is no number is turned away too; `<= 1`
    // would let it through.
    if (!m_showsHatch || !(shown.size.width > 1) || !(shown.size.height > 1) || !std::isfinite(shown.origin.x)
        || !std::isfinite(shown.origin.y))
        return;
    // The clip, line width and colour set below last until the matching restore and do not leak
    // into later drawing.
    context.save();
    context.beginPath();
    context.addRoundedRect(shown, clipRadius(shown.size));
    context.clipToPath();
    // A fresh path, so that the clip's outline is not stroked along with the hatch.
    context.beginPath();
    const int segments = hatchSegmentCount(shown.size);
    for (int index = 0; index < segments; ++index) {
        const double reach = kSpacing * index;
        const CGPoint top = CGPointMake(shown.origin.x + reach, shown.origin.y);
        const CGPoint side = CGPointMake(shown.origin.x, shown.origin.y + reach);
        if (!std::isfinite(top.x) || !std::isfinite(side.y))
            continue;
        context.moveTo(top);
        context.lineTo(side);
    }
    context.setLineWidth(kLineWidth);
    context.setStrokeColor(platform::graphics::Color::grey(0.5, kAlpha));
    context.strokePath();
    context.restore();
}

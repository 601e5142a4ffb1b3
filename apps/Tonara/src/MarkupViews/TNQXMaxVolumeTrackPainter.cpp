// TNQXMaxVolumeTrackPainter: the track from the layout, clipped to the part beyond the value, and the hatch lines.
#include "TNQXMaxVolumeTrackPainter.h"

using namespace platform::graphics;

// With a frame from x 10, 200 wide, and insets of 4 left and right, the track runs from 14 to 206;
// a value of 150 hatches 150 to 206.
void TNQXMaxVolumeTrackPainter::drawContentWithValue(const std::optional<Value>& value)
{
    auto layout = flex();
    if (!layout || !value || !value->isNumber() || !frameColor)
        return;
    const double v = value->doubleValue().value_or(0);
    const CGRect frame = layout->frame();
    const QXEdgeInsets in = layout->insets();
    const CGRect track = CGRectMake(frame.origin.x + in.left, frame.origin.y + in.top, frame.size.width - in.left - in.right,
        frame.size.height - in.top - in.bottom);
    // Written as negated comparisons so that a NaN value or size also returns here.
    if (!(CGRectGetMaxX(track) > v) || !(track.size.width > 0) || !(track.size.height > 0))
        return;
    DrawingContext* context = currentContext();
    if (!context)
        return;
    context->save();
    context->beginPath();
    context->addPath(roundedPathForRect(track));
    context->clipToPath();
    // This clip narrows the rounded one, so a value left of the track hatches the whole track and
    // no more.
    context->beginPath();
    context->addRect(CGRectMake(v, CGRectGetMinY(track), CGRectGetMaxX(track) - v, track.size.height));
    context->clipToPath();
    context->beginPath();
    // Lines lean left by the track's height, so the tops run past the right edge to fill the lower
    // right corner: for 14 to 206 and height 8, the last top is at 209 and its foot at 201.
    for (double x = CGRectGetMinX(track); x < CGRectGetMaxX(track) + track.size.height; x += kHatchSpacing) {
        context->moveTo({x, CGRectGetMinY(track)});
        context->lineTo({x - track.size.height, CGRectGetMaxY(track)});
    }
    context->setLineWidth(strokeWidth);
    context->setStrokeColor(color(*frameColor));
    context->strokePath();
    context->restore();
}

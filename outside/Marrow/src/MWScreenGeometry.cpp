// MWScreenGeometry: the nearest screen's visible frame, and the least move into it.
#include "MWScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/AppKit/Screen.h"

namespace {

// Rectangles that are apart have a null intersection, which counts as 0; so do ones that merely
// share an edge.
CGFloat overlapArea(CGRect a, CGRect b)
{
    const CGRect common = CGRectIntersection(a, b);
    return CGRectIsNull(common) ? 0 : CGRectGetWidth(common) * CGRectGetHeight(common);
}

// The distance between the two rectangles' nearest points; 0 when they touch.
CGFloat gap(CGRect a, CGRect b)
{
    // At most one of the two differences is positive on an axis, and neither is when the spans
    // overlap. With a spanning x 0 to 100 and b 130 to 200, dx is 30; a dy of 40 then makes the
    // gap 50.
    const CGFloat dx = std::max({CGFloat(0), CGRectGetMinX(b) - CGRectGetMaxX(a), CGRectGetMinX(a) - CGRectGetMaxX(b)});
    const CGFloat dy = std::max({CGFloat(0), CGRectGetMinY(b) - CGRectGetMaxY(a), CGRectGetMinY(a) - CGRectGetMaxY(b)});
    return std::hypot(dx, dy);
}

// The origin along one axis that keeps [origin, origin + length] within [low, high].
CGFloat clampedOrigin(CGFloat origin, CGFloat length, CGFloat low, CGFloat high)
{
    // The inner max keeps the upper bound from falling below low, which std::clamp requires.
    // Origin 900 and length 300 within 0 to 1000 gives 700; a length of 1200 gives 0.
    return std::clamp(origin, low, std::max(low, high - length));
}

} // namespace

CGRect ensureFrameOnscreen(CGRect frame)
{
    // Negative sizes are made positive first, since the size and origin fields are used directly
    // below.
    frame = CGRectStandardize(frame);
    const auto screens = platform::appkit::Screen::screens();
    if (screens.empty())
        return frame;
    CGRect target = CGRectNull;
    CGFloat bestOverlap = 0;
    CGFloat bestGap = std::numeric_limits<CGFloat>::infinity();
    for (const auto& screen : screens) {
        const CGRect visible = screen->visibleFrame();
        // Strict comparisons let the earlier screen win a tie. Distance matters only while no
        // screen has overlapped; the first overlap replaces any nearest screen chosen so far.
        if (const CGFloat overlap = overlapArea(frame, visible); overlap > bestOverlap) {
            bestOverlap = overlap;
            target = visible;
        } else if (bestOverlap == 0) {
            if (const CGFloat distance = gap(frame, visible); distance < bestGap) {
                bestGap = distance;
                target = visible;
            }
        }
    }
    // The size is cut before the origin is clamped, because the clamp depends on the final length.
    frame.size.width = std::min(frame.size.width, CGRectGetWidth(target));
    frame.size.height = std::min(frame.size.height, CGRectGetHeight(target));
    frame.origin.x = clampedOrigin(frame.origin.x, frame.size.width, CGRectGetMinX(target), CGRectGetMaxX(target));
    frame.origin.y = clampedOrigin(frame.origin.y, frame.size.height, CGRectGetMinY(target), CGRectGetMaxY(target));
    return frame;
}

CGPoint MWTopLeftOfRect(CGRect rect)
{
    return CGPointMake(CGRectGetMinX(rect), CGRectGetMaxY(rect));
}

CGPoint MWCenterOfRect(CGRect rect)
{
    return CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
}

CGPoint MWDiffPoints(CGPoint a, CGPoint b)
{
    return CGPointMake(a.x - b.x, a.y - b.y);
}

CGFloat MWLimit(CGFloat value, CGFloat lower, CGFloat upper)
{
    // Written as min then max because std::clamp is undefined for crossed bounds: value 5 with
    // lower 10 and upper 3 gives 10.
    return std::max(lower, std::min(value, upper));
}

CGRect MWAlignRectInRect(CGRect rect, CGRect bounds, CGFloat horizontal, CGFloat vertical)
{
    // A 200 by 100 rectangle in bounds of 1000 by 700 at the origin leaves 800 and 600 spare;
    // fractions 0.5 and 0.75 place it at (400, 450).
    const CGFloat spareWidth = std::max<CGFloat>(0, bounds.size.width - rect.size.width);
    const CGFloat spareHeight = std::max<CGFloat>(0, bounds.size.height - rect.size.height);
    return CGRectMake(std::floor(bounds.origin.x + spareWidth * horizontal), std::floor(bounds.origin.y + spareHeight * vertical),
        rect.size.width, rect.size.height);
}

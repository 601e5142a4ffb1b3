// platform::graphics::DrawingContext: the shapes every context builds from its path calls.
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>

namespace platform::graphics {
void DrawingContext::addPath(const Path& path)
{
    path.addTo(*this);
}

void DrawingContext::drawImage(const Bitmap& image, CGRect rect, CompositeOperation, CGFloat fraction)
{
    // The saved state confines the changed alpha to this one image.
    save();
    setAlpha(fraction);
    drawImage(image, rect);
    restore();
}

namespace {

// Returns the upright box around the four converted corners. Two corners would not do under
// rotation: a 10 by 10 square turned 45 degrees needs a box about 14.1 on a side. Converting there
// and back can therefore enlarge a rectangle.
template<class Convert>
CGRect convertedRect(CGRect rect, Convert convert)
{
    // Folds out a negative width or height, so the origin and the maximum edges are opposite
    // corners.
    const CGRect r = CGRectStandardize(rect);
    const CGPoint corners[] = {convert(r.origin), convert(CGPointMake(CGRectGetMaxX(r), r.origin.y)),
        convert(CGPointMake(r.origin.x, CGRectGetMaxY(r))), convert(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)))};
    // Seeded from a real corner, since starting at zero would stretch the box to the origin.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const CGPoint& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    return CGRectMake(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

CGRect DrawingContext::convertRectToDeviceSpace(CGRect rect) const
{
    return convertedRect(rect, [this](CGPoint point) { return convertPointToDeviceSpace(point); });
}

CGRect DrawingContext::convertRectToUserSpace(CGRect rect) const
{
    return convertedRect(rect, [this](CGPoint point) { return convertPointToUserSpace(point); });
}

} // namespace platform::graphics

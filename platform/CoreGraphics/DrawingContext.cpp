// platform::graphics::DrawingContext: the shapes every context builds from its path calls.
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>

namespace platform::graphics {
namespace {

// How far along each edge a corner begins, as a multiple of the radius, and
// where its control points lie, as a share of that length from the corner's
// ends. A circular quarter uses the usual 0.5523 handle; the continuous one
// starts further out and pulls its handles in, which spreads the bend.
struct CornerShape {
    double reach;
    double handle;
};
constexpr CornerShape kCircular{1.0, 0.5523};
constexpr CornerShape kContinuous{1.528, 0.66};

} // namespace

void DrawingContext::addRect(CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    moveTo({r.origin.x, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    lineTo({r.origin.x, r.origin.y + r.size.height});
    closePath();
}

void DrawingContext::addRoundedRect(CGRect rect, CGFloat radius, CornerStyle style)
{
    const CGRect r = CGRectStandardize(rect);
    const double half = std::min(r.size.width, r.size.height) / 2;
    const CornerShape shape = style == CornerStyle::Continuous ? kContinuous : kCircular;
    // Where a continuous corner would reach past the middle of a side, it falls back to the circular reach.
    const double reachFactor = radius * shape.reach <= half ? shape.reach : 1.0;
    const double reach = std::clamp(radius * reachFactor, 0.0, half);
    if (reach <= 0) {
        addRect(r);
        return;
    }
    const double k = reach * (1 - shape.handle);
    const double left = r.origin.x, top = r.origin.y;
    const double right = left + r.size.width, bottom = top + r.size.height;
    moveTo({left + reach, top});
    lineTo({right - reach, top});
    curveTo({right - k, top}, {right, top + k}, {right, top + reach});
    lineTo({right, bottom - reach});
    curveTo({right, bottom - k}, {right - k, bottom}, {right - reach, bottom});
    lineTo({left + reach, bottom});
    curveTo({left + k, bottom}, {left, bottom - k}, {left, bottom - reach});
    lineTo({left, top + reach});
    curveTo({left, top + k}, {left + k, top}, {left + reach, top});
    closePath();
}

void DrawingContext::addEllipse(CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    const double cx = r.origin.x + rx, cy = r.origin.y + ry;
    const double kx = rx * kCircular.handle, ky = ry * kCircular.handle;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closePath();
}

void DrawingContext::addCapsule(CGRect rect, CornerStyle style)
{
    const CGRect r = CGRectStandardize(rect);
    addRoundedRect(r, std::min(r.size.width, r.size.height) / 2, style);
}

void DrawingContext::drawImage(const Bitmap& image, CGRect rect, CompositeOperation, CGFloat fraction)
{
    save();
    setAlpha(fraction);
    drawImage(image, rect);
    restore();
}

namespace {

template<class Convert>
CGRect convertedRect(CGRect rect, Convert convert)
{
    const CGRect r = CGRectStandardize(rect);
    const CGPoint corners[] = {convert(r.origin), convert(CGPointMake(CGRectGetMaxX(r), r.origin.y)),
        convert(CGPointMake(r.origin.x, CGRectGetMaxY(r))), convert(CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r)))};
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

// platform::graphics::Path: the shapes every builder makes from its path calls, and recorded paths.
#include "platform/CoreGraphics/Path.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace platform::graphics {
namespace {

// How far along each edge a corner begins, as a multiple of the radius, and
// where its control points lie, as a share of that length from the corner's
// ends. A circular quarter uses the usual 0.5523 handle; the continuous one
// starts further out and pulls its handles in, which spreads the bend.
struct CornerShape {
    // With a radius of 10, a circular corner begins 10 from the rectangle's corner and a
    // continuous one 15.28.
    double reach;
    // The builder uses 1 minus this, the control point's distance from the rectangle's corner:
    // 0.34 of the reach for the continuous style.
    double handle;
};
constexpr CornerShape kCircular{1.0, 0.5523};
constexpr CornerShape kContinuous{1.528, 0.66};

} // namespace

void PathBuilder::addRect(CGRect rect)
{
    // Without this, a negative width or height could reverse the direction of the figure. The
    // rounded and elliptical shapes turn the same way as this one, so a shape inside another cuts
    // a hole under the even-odd rule but not under the nonzero winding rule.
    const CGRect r = CGRectStandardize(rect);
    moveTo({r.origin.x, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y});
    lineTo({r.origin.x + r.size.width, r.origin.y + r.size.height});
    lineTo({r.origin.x, r.origin.y + r.size.height});
    closePath();
}

void PathBuilder::addRoundedRect(CGRect rect, CGFloat radius, CornerStyle style)
{
    addRoundedRect(rect, CornerRadii{radius, radius, radius, radius}, style);
}

void PathBuilder::addRoundedRect(CGRect rect, CornerRadii radii, CornerStyle style)
{
    const CGRect r = CGRectStandardize(rect);
    // Two corners share each side, so holding each to half the shorter side keeps them from
    // overlapping.
    const double half = std::min(r.size.width, r.size.height) / 2;
    const CornerShape shape = style == CornerStyle::Continuous ? kContinuous : kCircular;
    // Where a continuous corner would reach past the middle of a side, it falls back to the circular reach.
    auto corner = [&](CGFloat radius) {
        // With half at 20, a continuous radius of 10 reaches 15.28; 15 would need 22.92, so it
        // reaches 15; 50 is cut to 20. A negative radius becomes 0.
        const double reach = std::clamp(radius * (radius * shape.reach <= half ? shape.reach : 1.0), 0.0, half);
        // The continuous handle stays in use even after the fallback: a reach of 15 puts the
        // controls 5.1 from the rectangle's corner.
        return std::pair{reach, reach * (1 - shape.handle)};
    };
    const auto [topLeft, kTopLeft] = corner(radii.topLeft);
    const auto [topRight, kTopRight] = corner(radii.topRight);
    const auto [bottomRight, kBottomRight] = corner(radii.bottomRight);
    const auto [bottomLeft, kBottomLeft] = corner(radii.bottomLeft);
    // Also taken when the rectangle has no width or no height, since half is then 0 and clamps
    // every radius to it.
    if (topLeft <= 0 && topRight <= 0 && bottomRight <= 0 && bottomLeft <= 0) {
        addRect(r);
        return;
    }
    const double left = r.origin.x, top = r.origin.y;
    const double right = left + r.size.width, bottom = top + r.size.height;
    moveTo({left + topLeft, top});
    lineTo({right - topRight, top});
    // At a square corner the line before has already reached the corner point, and a curve would
    // have no length.
    if (topRight > 0)
        curveTo({right - kTopRight, top}, {right, top + kTopRight}, {right, top + topRight});
    lineTo({right, bottom - bottomRight});
    if (bottomRight > 0)
        curveTo({right, bottom - kBottomRight}, {right - kBottomRight, bottom}, {right - bottomRight, bottom});
    lineTo({left + bottomLeft, bottom});
    if (bottomLeft > 0)
        curveTo({left + kBottomLeft, bottom}, {left, bottom - kBottomLeft}, {left, bottom - bottomLeft});
    lineTo({left, top + topLeft});
    if (topLeft > 0)
        curveTo({left, top + kTopLeft}, {left + kTopLeft, top}, {left + topLeft, top});
    closePath();
}

void PathBuilder::addEllipse(CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    const double rx = r.size.width / 2, ry = r.size.height / 2;
    const double cx = r.origin.x + rx, cy = r.origin.y + ry;
    // Handle lengths scale with each radius separately: a 40 by 20 ellipse gets 11.046 across and
    // 5.523 down.
    const double kx = rx * kCircular.handle, ky = ry * kCircular.handle;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closePath();
}

void PathBuilder::addCapsule(CGRect rect, CornerStyle style)
{
    const CGRect r = CGRectStandardize(rect);
    // Needs the standardized sides, as a negative one would give a negative radius and square
    // corners. The radius equals half here, so a continuous capsule with any area takes the
    // circular reach and differs only in its handles.
    addRoundedRect(r, std::min(r.size.width, r.size.height) / 2, style);
}

Path Path::translated(CGFloat dx, CGFloat dy) const
{
    Path moved = *this;
    for (Element& element : moved.m_elements) {
        for (CGPoint& point : element.points) {
            point.x += dx;
            point.y += dy;
        }
    }
    return moved;
}

bool Path::operator==(const Path& other) const
{
    // Given both ends, std::equal answers false for paths of different lengths. Coordinates are
    // compared exactly, with no tolerance for rounding.
    return std::equal(m_elements.begin(), m_elements.end(), other.m_elements.begin(), other.m_elements.end(),
        [](const Element& a, const Element& b) {
            return a.kind == b.kind
                && std::equal(std::begin(a.points), std::end(a.points), std::begin(b.points),
                    [](CGPoint p, CGPoint q) { return p.x == q.x && p.y == q.y; });
        });
}

void Path::addTo(PathBuilder& builder) const
{
    // The builder must not be this same path, whose calls would grow the vector being walked.
    for (const Element& element : m_elements) {
        switch (element.kind) {
        case Kind::Move: builder.moveTo(element.points[0]); break;
        case Kind::Line: builder.lineTo(element.points[0]); break;
        case Kind::Curve: builder.curveTo(element.points[0], element.points[1], element.points[2]); break;
        case Kind::Close: builder.closePath(); break;
        }
    }
}

} // namespace platform::graphics

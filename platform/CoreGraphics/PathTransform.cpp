// platform::graphics::copyByTransformingPath: the points of each element mapped, the kinds kept.
#include "platform/CoreGraphics/PathTransform.h"

#include <cmath>

namespace platform::graphics {

// Checks the transform first, then replays each element with its points mapped into a new Path, so
// the source stays unchanged. An empty path gives an empty copy, not none.
std::optional<Path> copyByTransformingPath(const Path& path, const CGAffineTransform& transform)
{
    // Must come before the determinant test: a NaN determinant is not equal to 0 and would pass
    // it.
    for (CGFloat value : {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty}) {
        if (!std::isfinite(value))
            return std::nullopt;
    }
    if (CGAffineTransformDeterminant(transform) == 0)
        return std::nullopt;
    Path copy;
    for (const Path::Element& element : path.elements()) {
        auto at = [&](int index) { return CGPointApplyAffineTransform(element.points[index], transform); };
        switch (element.kind) {
        case Path::Kind::Move:
            copy.moveTo(at(0));
            break;
        case Path::Kind::Line:
            copy.lineTo(at(0));
            break;
        // Mapping the three points is enough, because an affine map carries a Bézier curve to the
        // curve of its mapped points.
        case Path::Kind::Curve:
            copy.curveTo(at(0), at(1), at(2));
            break;
        case Path::Kind::Close:
            copy.closePath();
            break;
        }
    }
    return copy;
}

} // namespace platform::graphics

// platform::graphics::copyByTransformingPath: a path's copy with every point moved by an affine transform.
#pragma once

// The platform refuses a copy through a transform that would fold the path
// onto a line or a point (its determinant is 0) or that holds a value that is
// not finite: the answer is none, and the caller keeps what it had. Any thread.
//
//     auto moved = copyByTransformingPath(outline, CGAffineTransformMakeTranslation(0, 12));
//     if (moved)
//         shape->setPath(*moved);

#include <optional>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/CoreGraphics/Path.h"

namespace platform::graphics {

[[nodiscard]] std::optional<Path> copyByTransformingPath(const Path& path, const CGAffineTransform& transform);

} // namespace platform::graphics

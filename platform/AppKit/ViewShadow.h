// platform::appkit view shadows: the shadow a view casts under its drawing.
#pragma once

// The shadow is the drawing context's (CoreGraphics/DrawingContext.h); none
// means the view casts none, as every view does until given one. Only
// stored: drawing here does not cast it yet. Kept beside the view (its
// associated objects), since few views have one. Main thread.
//
//     setShadow(*card, graphics::Shadow {{0, 1}, 3, graphics::Color::black(0.3)});
//     auto taken = shadow(*card);   // given back later with setShadow(*card, taken)

#include <optional>

#include "platform/CoreGraphics/DrawingContext.h"

namespace platform::appkit {

class View;

std::optional<graphics::Shadow> shadow(const View& view);
void setShadow(View& view, std::optional<graphics::Shadow> shadow);

} // namespace platform::appkit

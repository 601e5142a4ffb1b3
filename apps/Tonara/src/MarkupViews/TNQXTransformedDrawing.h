// TNQXTransformedDrawing: markup views drawn rotated, scaled or translucent without needing a layer, and the
// opacity a view takes while its window is not key; with the registration that fills the modifier runtime's
// steps for them and for the animation, rotation and scale drivers.
#pragma once

// Main queue only. The draw wrapper runs in place of the own drawRect: of
// every toolkit view class whose name ends in "View" (the modifier runtime
// wraps them): it rotates the drawing about the middle of the bounds by the
// rotation driver's angle (above 0.05°), scales it by the scale driver's
// baked scale, applies alphaValue through the context for a view without a
// layer (a view with one is composited by its layer), draws nothing for a
// view at alpha 0 without a layer or one marked "qxFocusRingIgnored" while a
// focus ring captures, and tells the focus ring after other views redraw.
// A subclass's drawing that reaches its superclass's wrapped drawing gets
// the transform and the alpha once.
//
//     TNQXRegisterViewMotion();        // before the runtime installs
//     installQXModifierRuntime();

#include <functional>

#include "platform/Foundation/Geometry.h"

class QXInfo;

namespace platform::appkit {
class View;
}
namespace platform::graphics {
class DrawingContext;
}

// The wrapper around `own`, the class's own drawing.
void TNQXDrawTransformed(const platform::appkit::View& view, platform::graphics::DrawingContext& context, CGRect dirty,
    const std::function<void()>& own);
// "qxOpacity", times "qxInactiveOpacity" while the view's styles lack
// "keyWindow"; nothing when the info has neither. The view redraws when its
// opacity changed.
void TNQXApplyInactiveOpacity(platform::appkit::View& view, const QXInfo& info);

// Fills the modifier runtime's steps for these and for the drivers, each
// only where it is still empty.
void TNQXRegisterViewMotion();

// platform::appkit::drawWindows: what the ordered-in windows show, drawn back to front into a drawing context.
#pragma once

// Each window draws its background, a title bar when titled (with its
// title), then its content view's tree: every visible view's drawRect, and
// its layer when it has one, cut to each clipping ancestor, subviews above
// their superview in order. Scrollers draw their track and knob. `area` is
// the part of the screen (screen coordinates, y upwards) the context's
// top-left-origin space covers. Main thread.
//
//     auto bitmap = Bitmap::create(1000, 800);
//     CairoDrawingContext context(*bitmap);
//     drawWindows(context, CGRectMake(0, 0, 1000, 800));

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Geometry.h"

#include <memory>

namespace platform::appkit {

class Window;

void drawWindows(graphics::DrawingContext& context, CGRect area);
void drawWindow(const Window& window, graphics::DrawingContext& context, CGRect area);
// The window alone, a picture of its frame's size: `backdrop` where the window draws nothing (a clear
// background), as a person would see it over a plain desktop.
graphics::Bitmap pictureOfWindow(const Window& window, graphics::Color backdrop);

} // namespace platform::appkit

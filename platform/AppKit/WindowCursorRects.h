// platform::appkit::WindowCursorRects: a window's cursor rectangles switched off and on, and made again for one view.
#pragma once

// A view says where which cursor shows (View::addCursorRect, from its
// resetCursorRects()); the window shows the cursor of the rectangle under the
// pointer unless its rectangles are disabled, as a view does while it runs a
// drag with a cursor of its own. Invalidating a view's rectangles discards
// them and has the view make them again at once, where the platform waits for
// the next pointer move: nothing here reads them in between. Main thread.
//
//     disableCursorRects(*window);
//     Cursor("resizeLeftRight").set();
//     ...
//     enableCursorRects(*window);
//     invalidateCursorRectsForView(*window, *divider);

#include <optional>
#include <string>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {

class View;
class Window;

void disableCursorRects(Window& window);
void enableCursorRects(Window& window);
// Enabled unless disabled last.
bool areCursorRectsEnabled(const Window& window);
void invalidateCursorRectsForView(Window& window, View& view);
// The cursor the window shows at `point` (window coordinates) by its rectangles; none while they are disabled.
std::optional<std::string> cursorForPoint(Window& window, CGPoint point);

} // namespace platform::appkit

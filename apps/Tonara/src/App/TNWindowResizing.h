// tnResizeWindowToContentSize: a window brought to the frame that fits a content size, left alone when it already fits.
#pragma once

// Each of the fitting frame's origin and size may differ from the window's
// frame by half a point without a change: content sizes measured at
// fractional scales come back a hair off, and a needless frame change
// redraws and re-lays the whole window. Otherwise the frame is set without
// display. Main thread.
//
//     tnResizeWindowToContentSize(*window, CGSizeMake(320, 240));

#include "platform/AppKit/Window.h"
#include "platform/Foundation/Geometry.h"

inline constexpr CGFloat TNWindowResizeTolerance = 0.5;

void tnResizeWindowToContentSize(platform::appkit::Window& window, CGSize size);

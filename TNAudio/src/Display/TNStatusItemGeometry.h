// TNStatusItemGeometry: whether a status item is really visible, and where its button is on screen.
#pragma once

// Menu-bar managers hide status items by parking their windows far left of
// every screen, or by covering them. Screen coordinates (bottom left, y
// upwards). Main thread.

#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Geometry.h"

#include <optional>

// True for a frame without area, one whose right edge lies within 200 points
// of the desktop's left edge (the leftmost screen edge, never right of 0), or
// one on no screen.
bool TNStatusItemFrameIsParkedOffscreen(CGRect frame);

// The button's bounds in screen coordinates; none without a button or without its window.
std::optional<CGRect> buttonFrameOnScreen(const platform::appkit::StatusItem& item);
// Hidden without a button or window, when parked, or when its window is covered.
bool isHiddenByBartender(const platform::appkit::StatusItem& item);
// Only status-bar windows are judged: hidden when on no screen, parked or covered.
bool isHiddenByBartender(const platform::appkit::Window& window);

// The view's bounds in screen coordinates through its window; none without a window.
std::optional<CGRect> TNViewFrameOnScreen(const platform::appkit::View& view);

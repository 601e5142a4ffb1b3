// MWScreenGeometry: keeping a window's frame on a screen, and the small geometry helpers: corners, centres,
// differences and limits.
#pragma once

// Screen coordinates, y upwards. A frame is kept on the screen it overlaps
// most, else on the screen whose visible frame lies nearest to it: it keeps
// its size where that fits the screen's visible frame (else it shrinks to it)
// and moves by the least that brings it inside. With no screens the frame is
// given back as it is. Main thread (it reads the screens).

#include "platform/Foundation/Geometry.h"

CGRect ensureFrameOnscreen(CGRect frame);

// The corner at the smallest x and the largest y.
CGPoint MWTopLeftOfRect(CGRect rect);
// The rectangle's middle point.
CGPoint MWCenterOfRect(CGRect rect);
// a − b, component by component.
CGPoint MWDiffPoints(CGPoint a, CGPoint b);
// `value` kept within [lower, upper]; when the bounds cross, `lower` wins, so
// a range too small for what it limits still gives its start.
CGFloat MWLimit(CGFloat value, CGFloat lower, CGFloat upper);

// `rect` moved (its size kept) within `bounds`: `horizontal` of the width
// left over lies to its left, and `vertical` of the height left over lies
// below it (y upwards), so (0.5, 0.5) centres it and a vertical fraction
// above a half puts it above the middle, where a newly shown window catches
// the eye. Whole points, rounded down. A rectangle larger than the bounds
// starts at their left or bottom edge along that axis.
CGRect MWAlignRectInRect(CGRect rect, CGRect bounds, CGFloat horizontal, CGFloat vertical);

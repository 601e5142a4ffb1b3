// installSymbolPainterPixelSnap: system symbols drawn with their image's origin on a whole device pixel, so that a
// symbol centred in an odd-sized rectangle stays sharp.
#pragma once

// Main queue. Installing, once per process while the application finishes
// launching, hooks QXSystemSymbolPainter's "drawInRect:withValue:" (looked
// up by name; nothing happens when the class has none): each draw moves the
// rectangle by pixelSnappedSymbolRect, then runs the painter's own drawing.
// A second install changes nothing.
//
//     installSymbolPainterPixelSnap();

#include "platform/Foundation/Geometry.h"

class QXSystemSymbolPainter;

void installSymbolPainterPixelSnap();
// Tests: takes the hook out again and forgets the install, so the next install runs afresh.
void resetSymbolPainterPixelSnapForTesting();
// `rect` moved so that the painter's symbol image, boxed by its background
// inset and placed by its alignment, starts on a whole device pixel of the
// current graphics context; unchanged without a painter, a current context,
// an image or a positive natural size.
CGRect pixelSnappedSymbolRect(const QXSystemSymbolPainter* painter, CGRect rect);

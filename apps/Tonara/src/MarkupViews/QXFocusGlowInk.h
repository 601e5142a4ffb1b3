// QXFocusGlowInk: whether a captured outline drew anything, and where its ink lies in the view it was taken from.
#pragma once

// Captures are tried one way after another until one draws something: a way
// that drew nothing falls through. The ink rectangle tells where a splash
// should land on the source. Any thread (reads the bitmap only).
//
//     if (QXFocusGlowInk::hasInk(*bitmap))
//         CGRect ink = QXFocusGlowInk::inkRect(*bitmap, source->isFlipped(), source->bounds());

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/Foundation/Geometry.h"

class QXFocusGlowInk {
public:
    QXFocusGlowInk() = delete;

    // Any pixel with a non-zero alpha, in either pixel format.
    static bool hasInk(const platform::graphics::Bitmap& bitmap);

    // The box of the pixels whose alpha passes kInkAlpha, mapped from the bitmap
    // onto `rect` (rows counted from the top of the bitmap, placed from rect's
    // top in a flipped view and from its bottom otherwise). `rect` itself when
    // no pixel passes.
    static CGRect inkRect(const platform::graphics::Bitmap& bitmap, bool flipped, CGRect rect);
    // Fainter pixels are antialiasing and shadow, not the control's shape.
    static constexpr uint8_t kInkAlpha = 12;
};

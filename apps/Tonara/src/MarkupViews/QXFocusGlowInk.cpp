// QXFocusGlowInk: whether a captured outline drew anything, and where its ink lies in the view it was taken from.
#include "QXFocusGlowInk.h"

#include <algorithm>

using platform::graphics::Bitmap;

// Stops at the first pixel with any alpha at all. The test is looser than inkRect's: a bitmap
// whose alphas all stay at 12 or below has ink here, yet inkRect gives back the whole rect.
bool QXFocusGlowInk::hasInk(const Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y).alpha != 0)
                return true;
    return false;
}

CGRect QXFocusGlowInk::inkRect(const Bitmap& bitmap, bool flipped, CGRect rect)
{
    const int width = bitmap.width(), height = bitmap.height();
    int minX = width, maxX = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bitmap.pixel(x, y).alpha > kInkAlpha) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Also catches a bitmap without pixels, so the divisions below never see a zero width or
    // height.
    if (maxX < 0)
        return rect;
    const CGFloat xRatio = CGRectGetWidth(rect) / width;
    const CGFloat yRatio = CGRectGetHeight(rect) / height;
    const CGFloat inkWidth = (maxX - minX + 1) * xRatio;
    const CGFloat inkHeight = (bottom - top + 1) * yRatio;
    // With 100 rows on a rect 50 high at y 0, ink in rows 10 to 29 is 10 high: y is 5 when
    // flipped, else 50 - 5 - 10 = 35.
    const CGFloat y = flipped ? CGRectGetMinY(rect) + top * yRatio : CGRectGetMaxY(rect) - top * yRatio - inkHeight;
    return CGRectMake(CGRectGetMinX(rect) + minX * xRatio, y, inkWidth, inkHeight);
}

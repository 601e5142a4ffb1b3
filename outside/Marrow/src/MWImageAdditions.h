// MWImageAdditions: tinted copies of images, square bitmaps of them, and the size large icons are asked at.
#pragma once

// Over platform::graphics::Image: a tinted copy draws on demand, so it stays
// sharp at whatever scale it is later drawn. Any thread.
//
//     auto icon = vl_imageWithTint(deviceIcon, Color::grey(0.5));
//     auto square = vl_squareBitmapWithDimension(icon, 128, 1);   // 128 by 128 pixels

#include "platform/CoreGraphics/Image.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

// The size, in points, icons are asked at where they are shown large (rows, lists, shortcuts).
inline constexpr CGSize MWLargeIconSize {32, 32};

// A copy that draws as the image does, with `tint` wherever the image is
// opaque, at the image's opacity. The copy is no template.
platform::graphics::Image vl_imageWithTint(const platform::graphics::Image& image, platform::graphics::Color tint);

// The image redrawn, on demand, into `size` points (its aspect not kept): vl_imageWithSize serves where any
// redraw at a size will do, vl_imageWithExactSize where exactly that size must come back. A size that is not
// finite and positive gives the image itself. The copy keeps the template flag.
platform::graphics::Image vl_imageWithSize(const platform::graphics::Image& image, CGSize size);
platform::graphics::Image vl_imageWithExactSize(const platform::graphics::Image& image, CGSize size);
// A copy marked template: drawn with a tint, the tint takes its shape.
platform::graphics::Image vl_imageTemplatized(const platform::graphics::Image& image);

// A bitmap `dimension` points a side at `scaleFactor` pixels a point, the
// image fitted inside with its aspect kept and centred, the rest transparent.
// An error (kGraphicsErrorDomain) when the dimension or the scale is not a
// finite number above 0, or when the side in pixels, rounded, is below 1 or
// past Bitmap::kMaxSide.
[[nodiscard]] platform::Result<platform::graphics::ScaledBitmap> vl_squareBitmapWithDimension(
    const platform::graphics::Image& image, CGFloat dimension, CGFloat scaleFactor);

// MWImageAdditions: the image helpers, as checks before the platform's own tinting and square bitmaps.
#include "MWImageAdditions.h"

#include <cmath>
#include <string>

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::Image;
using platform::graphics::kGraphicsErrorDomain;
using platform::graphics::ScaledBitmap;

Image vl_imageWithTint(const Image& image, Color tint)
{
    return image.tinted(tint);
}

Image vl_imageWithExactSize(const Image& image, CGSize size)
{
    // The image is captured by value because the drawing runs on demand, perhaps after the
    // caller's reference has gone.
    auto redrawn = Image::drawn(size, true, [image](platform::graphics::DrawingContext& context, CGRect destination) {
        image.draw(context, destination);
        return true;
    });
    // No redrawn image could be made for this size, so the caller gets the original at its own
    // size.
    if (!redrawn)
        return image;
    // The flag is carried over by hand, so that a template stays one after the redraw.
    redrawn->setTemplate(image.isTemplate());
    return std::move(*redrawn);
}

Image vl_imageWithSize(const Image& image, CGSize size)
{
    return vl_imageWithExactSize(image, size);
}

Image vl_imageTemplatized(const Image& image)
{
    // The flag is set on a copy, which leaves the caller's const image as it was.
    Image copy = image;
    copy.setTemplate(true);
    return copy;
}

platform::Result<ScaledBitmap> vl_squareBitmapWithDimension(const Image& image, CGFloat dimension, CGFloat scaleFactor)
{
    // Both factors are checked apart, since two negative ones would give a positive product.
    if (!std::isfinite(dimension) || !(dimension > 0) || !std::isfinite(scaleFactor) || !(scaleFactor > 0))
        return platform::Error {kGraphicsErrorDomain, 1, "a square bitmap needs a finite dimension and scale above 0"};
    // Checked as a real number first: the product may be far past what an integer holds.
    const double pixels = std::round(dimension * scaleFactor);
    // Rounding comes first: 0.5 points at scale 1 becomes 1 pixel and passes, 0.4 becomes 0 and is
    // refused. A product that overflowed to infinity fails the upper limit.
    if (!(pixels >= 1) || pixels > Bitmap::kMaxSide)
        return platform::Error {kGraphicsErrorDomain, 1,
            "a square bitmap is 1 to " + std::to_string(Bitmap::kMaxSide) + " pixels a side"};
    // The cast needs the limits above, as converting a double too large for an int is undefined.
    return image.squareBitmap(int(pixels), scaleFactor);
}

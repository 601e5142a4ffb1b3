// EntityIcons: grey icons through cairo, encoded as PNG.
#include "EntityIcons.h"

#include <algorithm>

#include "MWImageAdditions.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/Color.h"

using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;

namespace {

const Color kSystemGrey = Color::grey(0.5);

std::optional<std::vector<uint8_t>> encoded(const Bitmap& bitmap)
{
    auto png = bitmap.pngData();
    if (!png)
        return std::nullopt;
    return std::move(png).value();
}

} // namespace

std::optional<std::vector<uint8_t>> greyTintedIconData(const platform::graphics::Image& image)
{
    // An empty result here means no square could be made, and it is passed on as no icon.
    auto square = vl_squareBitmapWithDimension(vl_imageWithTint(image, kSystemGrey), MWLargeIconSize.width, 2);
    if (!square)
        return std::nullopt;
    return encoded(square->bitmap);
}

std::optional<std::vector<uint8_t>> greyPNGData(const platform::graphics::Image& image, int side)
{
    const CGSize size = image.size();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
    // both values are divisors below.
    if (!(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    auto bitmap = Bitmap::create(side, side);
    if (!bitmap)
        return std::nullopt;
    {
        // The inner block ends the context's life before the bitmap is encoded.
        platform::graphics::CairoDrawingContext context(*bitmap);
        // The smaller ratio makes the whole image fit. For 200 × 100 and a side of 128 the ratios
        // are 0.64 and 1.28, so it is drawn 128 × 64 with 32 pixels free above and below.
        const double scale = std::min(side / size.width, side / size.height);
        const CGSize drawn {size.width * scale, size.height * scale};
        image.draw(context, CGRectMake((side - drawn.width) / 2, (side - drawn.height) / 2, drawn.width, drawn.height));
        // Source-atop keeps the alpha already in the bitmap, so the full-square fill below colours
        // only what the image drew. It has to be set after the image is drawn: on an empty bitmap
        // it would paint nothing.
        context.setBlendMode(CompositeOperation::SourceAtop);
        context.setFillColor(kSystemGrey);
        context.beginPath();
        context.addRect(CGRectMake(0, 0, side, side));
        context.fillPath();
    }
    return encoded(*bitmap);
}

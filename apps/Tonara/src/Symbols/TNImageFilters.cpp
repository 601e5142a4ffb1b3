// The colour filters as colour matrices run through the shared filter context, and the accent tint built from them.
#include "TNImageFilters.h"

#include <cmath>

#include "MWImageAdditions.h"
#include "TNPreferences.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreImage/FilterImage.h"

using platform::filters::ColorMatrix;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::ColorSpace;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;

namespace {

// The weights sum to 1, so a grey has a luma equal to its own value.
constexpr float kLumaRed = 0.2126f;
constexpr float kLumaGreen = 0.7152f;
constexpr float kLumaBlue = 0.0722f;

} // namespace

// Builds the matrix for one control; each row holds the weights of one output component and the
// bias is added afterwards. The bias for alpha stays 0 in all three cases. An unknown key gives
// none.
std::optional<TNImageFilter> TNImageFilter::colorControls(const std::string& key, float value)
{
    ColorMatrix matrix;
    if (key == "inputBrightness") {
        matrix.bias = {value, value, value, 0};
    } else if (key == "inputContrast") {
        matrix.r = {value, 0, 0, 0};
        matrix.g = {0, value, 0, 0};
        matrix.b = {0, 0, value, 0};
        // The offset keeps middle grey in place. With a value of 1.2 it is -0.1: 0.5 stays 0.5 *
        // 1.2 - 0.1 = 0.5, while 0.8 moves out to 0.86.
        const float offset = 0.5f * (1 - value);
        matrix.bias = {offset, offset, offset, 0};
    } else if (key == "inputSaturation") {
        // Blends each component with the luma. A value of 1 leaves the colours as they are, 0
        // makes all three rows the luma, and since each row sums to 1, greys don't change at any
        // value.
        const float keep = 1 - value;
        matrix.r = {kLumaRed * keep + value, kLumaGreen * keep, kLumaBlue * keep, 0};
        matrix.g = {kLumaRed * keep, kLumaGreen * keep + value, kLumaBlue * keep, 0};
        matrix.b = {kLumaRed * keep, kLumaGreen * keep, kLumaBlue * keep + value, 0};
    } else {
        return std::nullopt;
    }
    return TNImageFilter {"CIColorControls", matrix};
}

TNImageFilter TNImageFilter::monochrome(Color color)
{
    // A colour that can't be converted to sRGB is used with the components it has. Its alpha is
    // not read.
    const Color c = color.converted(ColorSpace::SRGB).value_or(color);
    ColorMatrix matrix;
    auto tinted = [](double component) {
        return std::array<float, 4> {float(component) * kLumaRed, float(component) * kLumaGreen, float(component) * kLumaBlue, 0};
    };
    // Each output is the pixel's luma times the colour's component, so white becomes the colour
    // itself, black stays black and everything between is a shade of it.
    matrix.r = tinted(c.red);
    matrix.g = tinted(c.green);
    matrix.b = tinted(c.blue);
    return TNImageFilter {"CIColorMonochrome", matrix};
}

platform::filters::FilterContext& sharedFilterContext()
{
    // Created on the first call and never freed, so the reference stays valid until the process
    // ends and all filters share one context.
    static auto& context = *new std::shared_ptr<platform::filters::FilterContext>(platform::filters::FilterContext::create());
    return *context;
}

Image applyingFilter(const Image& image, const TNImageFilter& filter)
{
    const CGSize size = image.size();
    // The bitmap has one pixel a point, rounded up so that a fractional edge isn't cut off: 17.5
    // by 22 points takes 18 by 22 pixels. The result still reports the original size. Whenever a
    // step fails, the image comes back unfiltered.
    auto pixels = Bitmap::create(int(std::ceil(size.width)), int(std::ceil(size.height)));
    if (!pixels)
        return image;
    {
        auto context = GraphicsContext::withBitmap(*pixels, 1);
        // The scope makes this context current for the drawing and ends before the pixels are
        // handed to the filter.
        GraphicsContext::Scope scope(context);
        image.draw(*context->drawingContext(), CGRectMake(0, 0, size.width, size.height));
    }
    auto input = pixels->filterImage();
    if (!input)
        return image;
    auto output = Bitmap::fromFilterImage(sharedFilterContext().colorMatrix(*input, filter.matrix));
    if (!output)
        return image;
    auto filtered = Image::withRepresentations(size, {{Bitmap::freeze(std::move(*output)), 1, ColorSpace::SRGB}});
    return filtered ? std::move(*filtered) : image;
}

Image applyingColorControls(const Image& image, const std::string& key, float value)
{
    auto filter = TNImageFilter::colorControls(key, value);
    return filter ? applyingFilter(image, *filter) : image;
}

Image adjustingContrast(const Image& image, float value)
{
    return applyingColorControls(image, "inputContrast", value);
}

Image adjustingBrightness(const Image& image, float value)
{
    return applyingColorControls(image, "inputBrightness", value);
}

Image applyingMonochrome(const Image& image, Color color)
{
    return applyingFilter(image, TNImageFilter::monochrome(color));
}

Image accentTintedImage(const Image& image, bool dark)
{
    // The order counts. By the matrices alone, a grey of 0.5 stays 0.5 under the contrast and
    // rises to 0.6 with the brightness; brightening first would give 0.62. The tint comes last
    // because it reduces the pixel to its luma, here 0.6 of the accent.
    Image adjusted = adjustingBrightness(adjustingContrast(vl_imageWithExactSize(image, image.size()), 1.2f), 0.1f);
    const auto& preferences = TNPreferences::shared();
    // The accent is read on each call, so a changed preference shows in images tinted from then
    // on, not in those already made.
    const Color accent = dark ? preferences->selectedColorDark().resolved() : preferences->selectedColorLight().resolved();
    return applyingMonochrome(adjusted, accent);
}

// QXFocusGlowRenderer: the halo image itself, made from a capture on any thread.
#include "QXFocusGlowRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreImage/FilterContext.h"
#include "platform/CoreImage/FilterImage.h"

using platform::graphics::Bitmap;
using platform::graphics::CairoDrawingContext;
using platform::graphics::Color;
using platform::graphics::CompositeOperation;
using platform::graphics::PixelFormat;
using platform::filters::FilterImage;

namespace {

// Faint pixels of the source (antialiasing, a translucent fill) still count as its shape.
constexpr float kSilhouetteBoost = 20;
// The band left along the outline is at most a quarter opaque; this brings it to full strength.
constexpr float kBandBoost = 4;
// The inner edge of the glow is softened by a blur of one point.
constexpr double kInnerEdgeSigma = 1;

void fillAll(CairoDrawingContext& context, CGRect rect)
{
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}

// `image` blurred by `sigma` pixels with its edges kept (clamped), cut back to `rect`.
std::optional<Bitmap> blurred(const Bitmap& image, double sigma, CGRect rect)
{
    auto samples = image.filterImage();
    if (!samples.ok())
        return std::nullopt;
    auto blur = QXFocusGlowRenderer::glowContext()->gaussianBlur(samples.value().clampedToExtent(), sigma);
    if (!blur.ok())
        return std::nullopt;
    auto cropped = blur.value().croppedTo(rect);
    if (!cropped.ok())
        return std::nullopt;
    auto bitmap = Bitmap::fromFilterImage(cropped.value());
    if (!bitmap.ok())
        return std::nullopt;
    return std::move(bitmap.value());
}

} // namespace

std::shared_ptr<const Bitmap> QXFocusGlowRenderer::boostAlpha(const Bitmap& image, float factor)
{
    auto samples = image.filterImage();
    if (!samples.ok())
        return nullptr;
    auto boosted = Bitmap::fromFilterImage(
        glowContext()->colorMatrix(samples.value(), platform::filters::ColorMatrix::alphaScaled(factor)));
    if (!boosted.ok())
        return nullptr;
    return Bitmap::freeze(std::move(boosted.value()));
}

std::optional<QXFocusGlowImage> QXFocusGlowRenderer::renderGlowImage(const QXFocusGlowRequest& request)
{
    const QXFocusGlowCapture& capture = request.capture;
    const double scale = capture.scale;
    if (!capture.image || !std::isfinite(scale) || !(scale > 0))
        return std::nullopt;
    const double padding = kGlowPadding * scale;
    const double width = std::ceil(capture.image->width() + 2 * padding);
    const double height = std::ceil(capture.image->height() + 2 * padding);
    if (!(width >= 1 && height >= 1) || width > FilterImage::kMaxSide || height > FilterImage::kMaxSide
        || width * height > double(FilterImage::kMaxPixels))
        return std::nullopt;
    const CGRect whole = CGRectMake(0, 0, width, height);
    const double blurRadius = std::isfinite(request.blurRadius) ? request.blurRadius : 0;
    const double outerSigma = std::max(blurRadius, 0.5) * scale;
    const double innerSigma = kInnerEdgeSigma * scale;

    // The silhouette: wherever the source drew, opaque. Only its alpha is
    // ever read, so it is an alpha-only bitmap and its blurs are one channel.
    auto silhouette = Bitmap::create(int(width), int(height), PixelFormat::Alpha8);
    if (!silhouette.ok())
        return std::nullopt;
    {
        CairoDrawingContext context(silhouette.value(), 1);
        auto mask = boostAlpha(*capture.image, kSilhouetteBoost);
        context.clipToMask(mask ? *mask : *capture.image,
                           CGRectMake(padding, padding, capture.image->width(), capture.image->height()));
        context.setFillColor(Color::grey(1, 1));
        fillAll(context, whole);
    }

    auto outer = blurred(silhouette.value(), outerSigma, whole);
    auto inner = blurred(silhouette.value(), innerSigma, whole);
    if (!outer || !inner)
        return std::nullopt;

    auto glow = Bitmap::create(int(width), int(height));
    if (!glow.ok())
        return std::nullopt;
    {
        // The blurred shape less itself: a band along the outline, strongest where the blur is half opaque.
        CairoDrawingContext context(glow.value(), 1);
        context.drawImage(*outer, whole);
        context.drawImage(*outer, whole, CompositeOperation::DestinationOut, 1);
    }
    auto band = boostAlpha(glow.value(), kBandBoost);
    {
        CairoDrawingContext context(glow.value(), 1);
        if (band)
            context.drawImage(*band, whole, CompositeOperation::Copy, 1);
        context.setBlendMode(CompositeOperation::SourceIn);
        context.setFillColor(request.accent);
        fillAll(context, whole);
        // The glow lies outside the source: its inside is cut away, with a soft edge.
        context.setBlendMode(CompositeOperation::SourceOver);
        context.drawImage(*inner, whole, CompositeOperation::DestinationOut, 1);
    }
    return QXFocusGlowImage{Bitmap::freeze(std::move(glow.value())), scale};
}

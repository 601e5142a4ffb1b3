// The icon helpers: per-scale bitmaps, the luminance template mask and its cache, symbols drawn on demand.
#include "TNImageHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "MWImageAdditions.h"
#include "platform/AppKit/Screen.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/FontWeights.h"
#include "platform/CoreGraphics/GraphicsContext.h"

using platform::appkit::SymbolImage;
using platform::graphics::Bitmap;
using platform::graphics::ColorSpace;
using platform::graphics::CompositeOperation;
using platform::graphics::GraphicsContext;
using platform::graphics::Image;
using platform::graphics::ImageRepresentation;

namespace {

// Symbols are measured at this point size and drawn scaled down from it.
constexpr double kMeasuringPointSize = 512;

// NaN fails both comparisons, so a size that is not a number is refused along with zero and
// negative ones.
bool isPositive(CGSize size)
{
    return size.width > 0 && size.height > 0;
}

// Starts from 1 and 2, so both are present even when no screen is attached. Screens at 2 and 3
// turn the list into 1, 2, 2, 3 and the result into 1, 2, 3.
std::vector<double> backingScalesInUse()
{
    std::vector<double> scales {1.0, 2.0};
    for (const auto& screen : platform::appkit::Screen::screens())
        scales.push_back(screen->backingScaleFactor());
    // std::unique drops only neighbouring duplicates, so the sort has to come first; it also gives
    // the ascending order.
    std::sort(scales.begin(), scales.end());
    scales.erase(std::unique(scales.begin(), scales.end()), scales.end());
    return scales;
}

// The sRGB transfer curve run backwards, for a component in 0…1: 0.5 comes out near 0.214.
double linearFromSRGB(double component)
{
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

// The mask's coverage of one premultiplied ARGB pixel: the un-premultiplied
// linear luminance, doubled, takes coverage away, so dark ink stays and light
// colours fall clear.
uint8_t templateCoverage(uint32_t word)
{
    const double alpha = double(word >> 24) / 255;
    // A clear pixel has no colour to recover, and the division by alpha below would be by zero.
    if (alpha <= 0)
        return 0;
    // Rounding in premultiplied storage can leave a component slightly above its alpha, so the
    // quotient is held to 1.
    auto linear = [&](int shift) { return linearFromSRGB(std::min(1.0, double((word >> shift) & 0xff) / 255 / alpha)); };
    // The weights add up to 1, so the doubled luminance lies in 0…2. Opaque grey 128 is about
    // 0.216 linear, 0.432 doubled, which leaves a coverage of 0.568 and a result of 145.
    const double luminance = 2 * (0.2126 * linear(16) + 0.7152 * linear(8) + 0.0722 * linear(0));
    const double coverage = luminance <= 0 ? alpha : (1 - std::min(1.0, luminance)) * alpha;
    return coverage <= 0 ? 0 : uint8_t(std::round(std::min(1.0, coverage) * 255));
}

// Entries are only ever added, one source beside its mask. The lookup is a linear scan because it
// needs nothing from Image but ==.
struct TemplateCache {
    std::mutex mutex;
    std::vector<std::pair<Image, Image>> entries;   // Guarded by mutex; keyed by the source's identity (Image ==).
};

// Allocated once and never destroyed, so the cache stays usable while other static objects are
// torn down at exit. The language makes the first initialisation thread-safe.
TemplateCache& templateImageCache()
{
    static auto& cache = *new TemplateCache();
    return cache;
}

// Redraws the image into a bitmap at one pixel a point, rewrites each pixel as its coverage, then
// freezes the bitmap into a template image. None when the bitmap or the final image cannot be
// made.
std::optional<Image> templateMask(const Image& image)
{
    const CGSize natural = image.size();
    // Each side is raised to its minimum separately, so a narrow, tall image is widened without
    // losing height.
    const CGSize size = CGSizeMake(std::max(natural.width, MWLargeIconSize.width), std::max(natural.height, MWLargeIconSize.height));
    const Image redrawn = vl_imageWithExactSize(image, size);
    // A fractional size loses its fraction here. The drawing below fills the bitmap's whole pixel
    // size, while the finished mask keeps the untruncated size in points.
    auto pixels = Bitmap::create(int(size.width), int(size.height));
    if (!pixels)
        return std::nullopt;
    {
        // The inner block ends the context and its scope before the pixels are read back and the
        // bitmap is moved away.
        auto context = GraphicsContext::withBitmap(*pixels, 1);
        GraphicsContext::Scope scope(context);
        redrawn.draw(*context->drawingContext(), CGRectMake(0, 0, pixels->width(), pixels->height()));
    }
    uint8_t* data = pixels->mutableData();
    for (int row = 0; row < pixels->height(); ++row) {
        // Rows are stepped by the stride, which may be larger than width times 4.
        uint8_t* line = data + size_t(row) * size_t(pixels->stride());
        for (int column = 0; column < pixels->width(); ++column) {
            uint32_t word;
            // Copying through memcpy reads the four bytes as one word without alignment or
            // aliasing trouble.
            std::memcpy(&word, line + size_t(column) * 4, 4);
            const uint32_t v = templateCoverage(word);
            // Equal values in all four bytes are premultiplied white at that coverage: 145 (0x91)
            // becomes 0x91919191.
            word = v << 24 | v << 16 | v << 8 | v;
            std::memcpy(line + size_t(column) * 4, &word, 4);
        }
    }
    // Tells the bitmap that its memory was changed directly, which has to happen before it is
    // frozen.
    pixels->didWritePixels();
    auto mask = Image::withRepresentations(size, {ImageRepresentation {Bitmap::freeze(std::move(*pixels)), 1, ColorSpace::SRGB}});
    if (!mask)
        return std::nullopt;
    mask->setTemplate(true);
    return std::move(*mask);
}

} // namespace

// Settles the final size in points first, then draws the source once for each scale, so every
// bitmap comes from the original and not from another bitmap.
Image rasterizedForScreens(const Image& image, CGSize target, bool aspectFit)
{
    const CGSize natural = image.size();
    // Also protects the divisions by the natural size below.
    if (!isPositive(target) || !isPositive(natural))
        return image;
    CGSize size = target;
    if (aspectFit) {
        const double rw = target.width / natural.width;
        const double rh = target.height / natural.height;
        // Nearly equal ratios keep the target exactly, so rounding noise cannot produce a size
        // such as 19.9999. A 40 × 20 image in 20 × 20 has ratios 0.5 and 1, takes 0.5 and becomes
        // 20 × 10.
        if (std::abs(rw - rh) > 0.0001) {
            const double fit = std::min(rw, rh);
            size = CGSizeMake(natural.width * fit, natural.height * fit);
        }
    }
    std::vector<ImageRepresentation> representations;
    for (double scale : backingScalesInUse()) {
        // Rounded up so that a fractional edge still has a pixel: 20.5 points at scale 1 need 21
        // pixels.
        auto pixels = Bitmap::create(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
        // One failed bitmap abandons the whole set, so no image is returned with some scales
        // lacking.
        if (!pixels)
            return vl_imageWithSize(image, size);
        {
            auto context = GraphicsContext::withBitmap(*pixels, scale);
            GraphicsContext::Scope scope(context);
            // The context carries the scale, so the rectangle stays in points. Copy replaces the
            // destination pixels instead of blending with them.
            image.draw(*context->drawingContext(), CGRectMake(0, 0, size.width, size.height), CompositeOperation::Copy, 1);
        }
        representations.push_back({Bitmap::freeze(std::move(*pixels)), scale, ColorSpace::DisplayP3});
    }
    auto rasterized = Image::withRepresentations(size, std::move(representations));
    if (!rasterized)
        return vl_imageWithSize(image, size);
    // The new image is built from bitmaps alone, so the template flag has to be carried over by
    // hand.
    rasterized->setTemplate(image.isTemplate());
    return std::move(*rasterized);
}

// The lock covers the lookup and the insertion but not the drawing between them, so a slow mask
// does not hold up other threads' lookups.
Image cachedTemplateImage(const Image& image)
{
    if (image.isTemplate())
        return image;
    TemplateCache& cache = templateImageCache();
    {
        std::lock_guard lock(cache.mutex);
        for (const auto& [source, mask] : cache.entries)
            if (source == image)
                return mask;
    }
    auto mask = templateMask(image);
    // The fallback is not stored, so a later call for the same image tries to make the mask again.
    if (!mask)
        return vl_imageTemplatized(image);
    std::lock_guard lock(cache.mutex);
    cache.entries.emplace_back(image, *mask);
    return *mask;
}

// Rounding is done in device space because a whole user coordinate need not be a whole pixel. A 13
// × 13 symbol in a 22 × 18 rect at zero starts at (4.5, 2.5): at one pixel a point that snaps to
// (5, 3), while at two it is already pixel (9, 5) and stays. Without a current drawing context the
// plain centre is returned.
CGPoint centeredSymbolOrigin(CGRect rect, CGSize size, bool snapToPixels)
{
    CGPoint origin = CGPointMake(CGRectGetMidX(rect) - size.width / 2, CGRectGetMidY(rect) - size.height / 2);
    auto current = GraphicsContext::current();
    if (snapToPixels && current && current->drawingContext()) {
        const auto* context = current->drawingContext();
        const CGPoint device = context->convertPointToDeviceSpace(origin);
        origin = context->convertPointToUserSpace(CGPointMake(std::round(device.x), std::round(device.y)));
    }
    return origin;
}

bool drawSymbolCentered(const SymbolImage& symbol, CGRect rect, CGSize size, bool snapToPixels)
{
    const CGPoint origin = centeredSymbolOrigin(rect, size, snapToPixels);
    auto current = GraphicsContext::current();
    if (current && current->drawingContext())
        symbol.draw(*current->drawingContext(), CGRectMake(origin.x, origin.y, size.width, size.height));
    return true;
}

std::optional<Image> symbolImage(const std::string& name, std::optional<double> pointSize, CGSize size)
{
    if (!isPositive(size))
        return std::nullopt;
    auto named = SymbolImage::systemSymbol(name);
    std::shared_ptr<SymbolImage> symbol = named ? named->withConfiguration({kMeasuringPointSize, platform::graphics::kFontWeightRegular}) : nullptr;
    if (!symbol || !isPositive(symbol->size()))
        return std::nullopt;
    const CGSize measured = symbol->size();
    // The smaller ratio fits both sides, and a point size can only lower it. With a measured size
    // of 640 × 512, a 22 × 18 box gives 0.0344, but 13 points give 13 / 512 = 0.0254, so the
    // symbol is drawn at 16.25 × 13.
    double factor = std::min(size.width / measured.width, size.height / measured.height);
    if (pointSize)
        factor = std::min(factor, *pointSize / kMeasuringPointSize);
    const CGSize drawn = CGSizeMake(measured.width * factor, measured.height * factor);
    const bool snap = pointSize.has_value();
    // Drawn top down: the art is drawn in view order, and the rounding is the same either way up.
    auto image = Image::drawn(size, true, [symbol, drawn, snap](platform::graphics::DrawingContext&, CGRect destination) {
        return drawSymbolCentered(*symbol, destination, drawn, snap);
    });
    if (!image)
        return std::nullopt;
    image->setTemplate(true);
    return std::move(*image);
}

// platform::graphics::Image: symbols made only for names the system has; images drawn on demand at each context's device pixels, tinted through their alpha.
#include "platform/CoreGraphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/CoreGraphics/SystemSymbols.h"

namespace platform::graphics {

// Images hold this through a pointer to const, so copies can share it; a change is made on a fresh
// copy that then replaces the pointer, as in withRepresentations().
struct Image::Drawing {
    CGSize size;
    bool flipped;
    DrawingHandler handler;
    std::vector<ImageRepresentation> representations{};
};

namespace {

bool isUsableRect(CGRect rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height) && rect.size.width > 0 && rect.size.height > 0;
}

// Pixels needed to cover `extent` device units, a hair of rounding error forgiven.
int pixelsFor(double extent)
{
    // 32.0000000001 gives 32 pixels and not 33, while 32.2 gives 33 and 0.3 gives 1. The extent
    // must be finite and within int, which rendered() checks first.
    return std::max(1, int(std::ceil(extent - 1e-9)));
}

// Makes the bitmap `tint` wherever it has alpha, at the product of the two opacities.
void fillAlpha(Bitmap& bitmap, Color tint)
{
    // A tint that cannot be converted is used with its components as they stand.
    const Color drawn = tint.converted(ColorSpace::SRGB).value_or(tint);
    cairo_t* cairo = cairo_create(bitmap.surface());
    // This operator takes the source's colour and multiplies its alpha by the destination's: a
    // tint of alpha 0.5 over a pixel of alpha 0.5 leaves 0.25. The bitmap's former colour drops
    // out.
    cairo_set_operator(cairo, CAIRO_OPERATOR_IN);
    cairo_set_source_rgba(cairo, drawn.red, drawn.green, drawn.blue, drawn.alpha);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    // Finishes pending drawing, so that the pixels can be read directly from the surface's memory.
    cairo_surface_flush(bitmap.surface());
}

} // namespace

std::optional<Image> Image::systemSymbol(const std::string& name)
{
    if (!SystemSymbols::contains(name))
        return std::nullopt;
    Image image;
    image.m_symbolName = name;
    return image;
}

Image Image::bitmap(std::shared_ptr<const Bitmap> bitmap)
{
    Image image;
    image.m_bitmap = std::move(bitmap);
    return image;
}

Result<Image> Image::drawn(CGSize size, bool flipped, DrawingHandler handler)
{
    // The size has to be above 0 because rendered() later divides by it to scale the handler's
    // coordinates.
    if (!isUsableRect(CGRectMake(0, 0, size.width, size.height)) || size.width > Bitmap::kMaxSide
        || size.height > Bitmap::kMaxSide)
        return Error{kGraphicsErrorDomain, 1,
            "an image drawn on demand needs a finite size of more than 0 and at most " + std::to_string(Bitmap::kMaxSide)
                + " points a side"};
    Image image;
    image.m_drawing = std::make_shared<const Drawing>(Drawing{size, flipped, std::move(handler)});
    return image;
}

Result<Image> Image::withRepresentations(CGSize size, std::vector<ImageRepresentation> representations)
{
    if (representations.empty()
        || std::any_of(representations.begin(), representations.end(), [](const auto& each) { return !each.bitmap; }))
        return Error{kGraphicsErrorDomain, 1, "an image of representations needs at least one, each with a bitmap"};
    // The handler captures its own copy of the list, so it stays valid after this call returns;
    // the bitmaps themselves are shared.
    auto chosen = [representations](DrawingContext& context, CGRect destination) {
        // Measured through the context's transform, which rendered() has already scaled to the
        // target: 16 points landing on 32 pixels give 2. With scales 1 and 2 on offer, 2 picks the
        // second, and 3 finds none and falls back to the last.
        const double deviceScale = context.convertRectToDeviceSpace(destination).size.width / destination.size.width;
        // Relies on the ascending order of the list. The small tolerance lets a scale of 2 serve a
        // computed 2.0000000001.
        auto best = std::find_if(representations.begin(), representations.end(),
            [deviceScale](const ImageRepresentation& each) { return each.scale >= deviceScale - 1e-9; });
        const ImageRepresentation& drawn = best != representations.end() ? *best : representations.back();
        context.drawImage(*drawn.bitmap, destination);
        return true;
    };
    auto image = drawn(size, true, std::move(chosen));
    if (!image)
        return image.error();
    // The Drawing made by drawn() is const, so the list goes into a copy of it. This list only
    // answers representations(); drawing uses the one the handler captured.
    auto drawing = std::make_shared<Drawing>(*image->m_drawing);
    drawing->representations = std::move(representations);
    image->m_drawing = std::move(drawing);
    return image;
}

const std::vector<ImageRepresentation>& Image::representations() const
{
    // Allocated once and never freed, so the returned reference stays valid even while static
    // objects are destroyed at exit.
    static const auto& none = *new const std::vector<ImageRepresentation>();
    return m_drawing ? m_drawing->representations : none;
}

CGSize Image::size() const
{
    if (m_drawing)
        return m_drawing->size;
    if (m_bitmap)
        return CGSizeMake(m_bitmap->width(), m_bitmap->height());
    return CGSizeMake(kSymbolPointSize, kSymbolPointSize);
}

bool Image::isFlipped() const
{
    return m_drawing ? m_drawing->flipped : true;
}

std::optional<Bitmap> Image::rendered(const DrawingContext& context, CGRect rect, const std::optional<Color>& tint) const
{
    const CGRect device = context.convertRectToDeviceSpace(rect);
    if (!isUsableRect(device) || device.size.width > Bitmap::kMaxSide || device.size.height > Bitmap::kMaxSide)
        return std::nullopt;
    auto pixels = Bitmap::create(pixelsFor(device.size.width), pixelsFor(device.size.height));
    if (!pixels)
        return std::nullopt;
    bool drewSomething = true;
    {
        // Lives only in this block, so it is gone before the pixels are tinted and moved out.
        CairoDrawingContext offscreen(*pixels);
        // The image's own points onto the pixels the destination covers.
        offscreen.scale(pixels->width() / rect.size.width, pixels->height() / rect.size.height);
        const CGRect whole = CGRectMake(0, 0, rect.size.width, rect.size.height);
        if (m_drawing) {
            // Together with the scale above, this maps the image's own size onto the pixels: a 16
            // point image in a 32 point rectangle at 2 pixels a point has 64 pixels, and 2 times 2
            // makes 4 pixels for each of its points.
            offscreen.scale(rect.size.width / m_drawing->size.width, rect.size.height / m_drawing->size.height);
            if (!m_drawing->flipped) {
                // Turns y upwards for the handler: with a height of 16, its y of 0 lands on 16,
                // the bottom edge, and its 16 on 0.
                offscreen.translate(0, m_drawing->size.height);
                offscreen.scale(1, -1);
            }
            // Code in the handler that asks for the current context gets these pixels at their
            // scale. The scope ends with this branch, before the borrowed context does.
            GraphicsContext::Scope scope(GraphicsContext::borrowing(&offscreen));
            // An empty handler counts as having drawn nothing.
            drewSomething = m_drawing->handler
                && m_drawing->handler(offscreen, CGRectMake(0, 0, m_drawing->size.width, m_drawing->size.height));
        } else if (m_bitmap) {
            offscreen.drawImage(*m_bitmap, whole);
        } else {
            // The black does not survive: a symbol gets here only with a tint, which keeps just
            // the alpha.
            offscreen.setFillColor(Color::black());
            SystemSymbols::draw(offscreen, m_symbolName, whole);
        }
    }
    if (!drewSomething)
        return std::nullopt;
    if (tint)
        fillAlpha(*pixels, *tint);
    return std::move(*pixels);
}

void Image::draw(DrawingContext& context, CGRect rect, CompositeOperation operation, CGFloat fraction,
    std::optional<Color> tint) const
{
    // Negative widths and heights become the same area with positive ones, so they are drawn and
    // not refused below.
    const CGRect r = CGRectStandardize(rect);
    if (!isUsableRect(r))
        return;
    if (!tint && m_bitmap) {
        context.drawImage(*m_bitmap, r, operation, fraction);
        return;
    }
    if (!tint && isSymbol()) {
        // Drawn in the context's own fill colour, which only the context knows.
        context.save();
        // Set between save() and restore(), so the opacity does not leak into what the caller
        // draws next.
        context.setAlpha(fraction);
        SystemSymbols::draw(context, m_symbolName, r);
        context.restore();
        return;
    }
    // Tinted images and those drawn on demand are finished offscreen at full opacity first.
    // Applying the operation and fraction once to the result keeps overlapping shapes inside the
    // image from showing through one another.
    if (auto pixels = rendered(context, r, tint))
        context.drawImage(*pixels, r, operation, fraction);
}

void Image::drawInCurrentContext(CGRect rect, CompositeOperation operation, CGFloat fraction, std::optional<Color> tint) const
{
    auto current = GraphicsContext::current();
    if (current && current->drawingContext())
        draw(*current->drawingContext(), rect, operation, fraction, tint);
}

Image Image::tinted(Color tint) const
{
    Image source = *this;
    Image copy;
    // The closure holds a copy of this image, so the result does not depend on the original's
    // lifetime. It draws at full opacity, source over, because the outer draw() applies the
    // caller's fraction and operation to the finished pixels.
    copy.m_drawing = std::make_shared<const Drawing>(Drawing{size(), true, [source, tint](DrawingContext& context, CGRect destination) {
        source.draw(context, destination, CompositeOperation::SourceOver, 1, tint);
        return true;
    }});
    return copy;
}

Result<ScaledBitmap> Image::squareBitmap(int dimension, double scale) const
{
    if (!std::isfinite(scale) || !(scale > 0))
        return Error{kGraphicsErrorDomain, 1, "a square bitmap needs a finite scale of more than 0"};
    auto pixels = Bitmap::create(dimension, dimension);
    if (!pixels)
        return pixels.error();
    {
        // The context draws into pixels, so this block lets go of it before the bitmap is moved
        // out below.
        auto context = GraphicsContext::withBitmap(*pixels, scale);
        GraphicsContext::Scope scope(context);
        const double side = dimension / scale;
        const CGSize natural = size();
        // The smaller ratio makes both sides fit: 128 pixels at scale 2 are 64 points a side, so a
        // 32 by 16 image gets the smaller of 2 and 4, becomes 64 by 32, and is centred with 16
        // points above and below.
        const double fit = std::min(side / natural.width, side / natural.height);
        const CGSize fitted = CGSizeMake(natural.width * fit, natural.height * fit);
        draw(*context->drawingContext(), CGRectMake((side - fitted.width) / 2, (side - fitted.height) / 2, fitted.width, fitted.height));
    }
    return ScaledBitmap{std::move(*pixels), scale};
}

} // namespace platform::graphics

// platform::graphics::Image: an image a view can show: a system symbol by name, a bitmap, or one drawn on demand; drawn tinted, copied tinted, made into square bitmaps.
#pragma once

// A value: copies share the bitmap or the drawing. Two images are equal when
// they are the same symbol or share the same bitmap or drawing, and have the
// same template flag. Any thread; one drawn on demand runs its handler on the
// thread that draws it.
//
// An image drawn on demand has a size in points and a handler that is given
// a context and the destination rectangle in the image's own coordinates
// (0, 0 to its size; y downwards when it is flipped, upwards when not). It is
// drawn afresh, at the destination's device pixels, each time it is drawn,
// with that pixel context current (GraphicsContext), so a handler that rounds
// to device pixels sees the scale it is drawn at.
//
// A template image is one whose alpha is its meaning: drawn with a tint, the
// tint fills exactly where the image is opaque, at its opacity.
//
//     auto icon = Image::drawn(CGSizeMake(16, 16), false, [](DrawingContext& context, CGRect rect) { ...; return true; });
//     icon->setTemplate(true);
//     icon->draw(context, CGRectMake(0, 0, 16, 16), CompositeOperation::SourceOver, 1, Color::sRGB(1, 0, 0));
//     auto file = icon->tinted(Color::grey(0.5)).squareBitmap(128, 1);

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Foundation/Geometry.h"
#include "platform/Foundation/Result.h"

namespace platform::graphics {

// Pixels and how many of them make a point.
struct ScaledBitmap {
    Bitmap bitmap;
    double scale = 1;
};

// One of an image's bitmaps, for screens of `scale` pixels a point; its
// values are meant in `colorSpace` (a tag: nothing is converted).
struct ImageRepresentation {
    std::shared_ptr<const Bitmap> bitmap;
    double scale = 1;
    ColorSpace colorSpace = ColorSpace::SRGB;
};

class Image {
public:
    // False when it drew nothing worth keeping: the image then leaves the destination as it was.
    using DrawingHandler = std::function<bool(DrawingContext& context, CGRect destination)>;
    // The size symbols have when asked; they are drawn fitted into whatever rectangle they are given.
    static constexpr double kSymbolPointSize = 16;

    // Nothing when the system has no symbol of that name (SystemSymbols).
    static std::optional<Image> systemSymbol(const std::string& name);
    static Image bitmap(std::shared_ptr<const Bitmap> bitmap);
    // An error for a size that is not finite, not positive, or past Bitmap::kMaxSide.
    [[nodiscard]] static Result<Image> drawn(CGSize size, bool flipped, DrawingHandler handler);
    // `size` points held as bitmaps for several scales, in ascending order of
    // scale; drawn from the first whose scale reaches the destination's device
    // pixels a point, else the last. An error as for drawn(), or for no
    // representation or one without a bitmap.
    [[nodiscard]] static Result<Image> withRepresentations(CGSize size, std::vector<ImageRepresentation> representations);

    bool isSymbol() const { return !m_bitmap && !m_drawing; }
    bool isDrawnOnDemand() const { return m_drawing != nullptr; }
    const std::string& symbolName() const { return m_symbolName; }
    const std::shared_ptr<const Bitmap>& bitmapData() const { return m_bitmap; }
    // Empty but for an image made withRepresentations().
    const std::vector<ImageRepresentation>& representations() const;
    // Points: a bitmap's pixels count one point each.
    CGSize size() const;
    bool isFlipped() const;
    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate) { m_template = isTemplate; }

    // Fills `rect` of `context` with the whole image, met with `operation` at
    // `fraction` of its opacity. With a tint, the tint takes the image's colour
    // wherever the image has alpha. A symbol untinted is drawn in the context's
    // fill colour. A rectangle that is empty, not finite, or wider than
    // Bitmap::kMaxSide device pixels draws nothing.
    void draw(DrawingContext& context, CGRect rect, CompositeOperation operation = CompositeOperation::SourceOver,
        CGFloat fraction = 1, std::optional<Color> tint = std::nullopt) const;
    // Into the thread's current context; nothing when there is none or it has no drawing context.
    void drawInCurrentContext(CGRect rect, CompositeOperation operation = CompositeOperation::SourceOver,
        CGFloat fraction = 1, std::optional<Color> tint = std::nullopt) const;
    // A copy, drawn on demand, that always draws as this image tinted with `tint`; not a template.
    Image tinted(Color tint) const;
    // `dimension` pixels a side at `scale` pixels a point, the image fitted
    // inside with its aspect kept and centred. An error for a dimension below 1
    // or past Bitmap::kMaxSide, or a scale that is not finite and positive.
    [[nodiscard]] Result<ScaledBitmap> squareBitmap(int dimension, double scale) const;

    friend bool operator==(const Image&, const Image&) = default;

private:
    struct Drawing;
    Image() = default;
    // The whole image at its device pixels for `rect` of `context`, tinted when asked; none when nothing was drawn.
    std::optional<Bitmap> rendered(const DrawingContext& context, CGRect rect, const std::optional<Color>& tint) const;

    std::string m_symbolName;
    std::shared_ptr<const Bitmap> m_bitmap;
    std::shared_ptr<const Drawing> m_drawing;
    bool m_template = false;
};

} // namespace platform::graphics

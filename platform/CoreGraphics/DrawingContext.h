// platform::graphics::DrawingContext: the one interface everything is drawn through: paths, fills, strokes, text, images, clips, transforms.
#pragma once

// Coordinates are points in a top-left system (y downwards), as in a flipped
// view; a context may map points to more pixels (a backing scale). The state
// (transform, clip, colours, line width, dash, caps and joins, alpha, blend
// mode, shadow) nests with save() and restore(). Paths are built with the
// path calls and consumed by fillPath(), strokePath() or clipToPath(). Text
// is drawn in the fill colour. What is drawn meets what is there by the
// state's blend mode; with a shadow set, each fill, stroke, text or image
// first casts a blurred copy of its own alpha in the shadow's colour,
// offset, beneath itself. A transparency layer gathers what is drawn between
// its begin and end and composites it once, with the alpha, blend mode and
// shadow that were current at its begin. One thread at a time.
//
//     context.setFillColor(Color::white(0.07));
//     context.beginPath();
//     context.addRoundedRect(CGRectMake(0, 7, 200, 4), 2, CornerStyle::Continuous);
//     context.fillPath();
//     context.drawText("Speakers", Font::system(12, FontWeight::Medium), CGRectMake(16, 11, 260, 16));

#include <optional>
#include <string_view>
#include <vector>

#include "platform/CoreGraphics/AffineTransform.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Foundation/Geometry.h"

namespace platform::graphics {

class Bitmap;

enum class FillRule { NonZero, EvenOdd };
// How what is drawn meets what is there: the usual painting over it, a copy that
// replaces it, the source kept only where the destination is (in) or drawn onto it
// there (atop), the destination kept only where the source is not, or cleared.
enum class CompositeOperation { SourceOver, Copy, SourceIn, SourceAtop, DestinationOut, Clear };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Offset and blur are in points of the context's device space (a backing
// scale multiplies them, the current transform does not), the offset y
// downwards. The blur radius is twice the Gaussian's sigma.
struct Shadow {
    CGSize offset{0, 0};
    CGFloat blurRadius = 0;
    Color color = Color::black(1.0 / 3);
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

class DrawingContext : public PathBuilder {
public:
    ~DrawingContext() override = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(CGFloat dx, CGFloat dy) = 0;
    virtual void scale(CGFloat sx, CGFloat sy) = 0;
    // Multiplies the opacity of everything drawn until the matching restore().
    virtual void setAlpha(CGFloat alpha) = 0;
    virtual void setFillColor(Color color) = 0;
    virtual void setStrokeColor(Color color) = 0;
    virtual void setLineWidth(CGFloat width) = 0;

    // The current transform is followed by `transform` (applied to points first).
    virtual void concatenateTransform(const CGAffineTransform&) { }
    // Clockwise on screen for a positive angle, about the current origin.
    void rotate(CGFloat radians) { concatenateTransform(CGAffineTransformMakeRotation(radians)); }
    // From user space to device pixels (the backing scale included).
    virtual CGAffineTransform currentTransform() const { return CGAffineTransformIdentity; }
    // Whether user space runs y downwards on the device, as it does until a
    // transform turns it over.
    virtual bool isFlipped() const { return CGAffineTransformDeterminant(currentTransform()) > 0; }
    virtual void setBlendMode(CompositeOperation) { }
    // Lengths on, off, on …, in points, starting `phase` into the pattern; none draws solid.
    virtual void setLineDash(CGFloat /*phase*/, std::vector<CGFloat> /*lengths*/) { }
    virtual void setLineCap(LineCap) { }
    virtual void setLineJoin(LineJoin) { }
    // None: nothing cast.
    virtual void setShadow(std::optional<Shadow>) { }
    // Each begin is ended by one end; an end without a begin does nothing.
    virtual void beginTransparencyLayer() { }
    virtual void endTransparencyLayer() { }
    // Intersects the clip with the alpha of `mask` (alpha-only or not), scaled
    // to fill `rect`; nothing is drawn outside the rectangle.
    virtual void clipToMask(const Bitmap& /*mask*/, CGRect /*rect*/) { }

    virtual void beginPath() = 0;
    // The path calls and shapes are PathBuilder's.
    void addPath(const Path& path);
    virtual void fillPath(FillRule rule = FillRule::NonZero) = 0;
    virtual void strokePath() = 0;
    // Intersects the clip with the path, until the matching restore().
    virtual void clipToPath(FillRule rule = FillRule::NonZero) = 0;

    // The size of one line of text.
    virtual CGSize measureText(std::string_view text, const Font& font) = 0;
    // One line at the top left of `rect`, cut off with an ellipsis at the tail when wider than the rectangle.
    virtual void drawText(std::string_view text, const Font& font, CGRect rect) = 0;
    // Scaled to fill `rect`.
    virtual void drawImage(const Bitmap& image, CGRect rect) = 0;
    // Scaled to fill `rect`, met with `operation` at `fraction` of its opacity. A
    // context that cannot composite draws it over what is there.
    virtual void drawImage(const Bitmap& image, CGRect rect, CompositeOperation operation, CGFloat fraction);

    // Where a point of user space (the current transform's) lands in the
    // context's device pixels, and back: with a backing scale of 2 and no other
    // transform, (3, 4) is pixel (6, 8). A context without pixels answers the point itself.
    virtual CGPoint convertPointToDeviceSpace(CGPoint point) const { return point; }
    virtual CGPoint convertPointToUserSpace(CGPoint point) const { return point; }
    // The smallest rectangle holding the four converted corners, so that callers
    // can round to whole device pixels and convert back.
    CGRect convertRectToDeviceSpace(CGRect rect) const;
    CGRect convertRectToUserSpace(CGRect rect) const;
};

} // namespace platform::graphics

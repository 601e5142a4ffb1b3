// platform::graphics::DrawingContext: the one interface everything is drawn through: paths, fills, strokes, text, images, clips, transforms.
#pragma once

// Coordinates are points in a top-left system (y downwards), as in a flipped
// view; a context may map points to more pixels (a backing scale). The state
// (transform, clip, colours, line width, alpha) nests with save() and
// restore(). Paths are built with the path calls and consumed by fillPath(),
// strokePath() or clipToPath(). Text is drawn in the fill colour. One thread
// at a time.
//
//     context.setFillColor(Color::white(0.07));
//     context.beginPath();
//     context.addRoundedRect(CGRectMake(0, 7, 200, 4), 2, CornerStyle::Continuous);
//     context.fillPath();
//     context.drawText("Speakers", Font::system(12, FontWeight::Medium), CGRectMake(16, 11, 260, 16));

#include <string_view>

#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Foundation/Geometry.h"

namespace platform::graphics {

class Bitmap;

enum class FillRule { NonZero, EvenOdd };
// Continuous corners start earlier along each edge and bend gradually, so
// that an edge flows into its corner without a visible change of curvature.
enum class CornerStyle { Circular, Continuous };
// How what is drawn meets what is there: the usual painting over it, a copy that
// replaces it, the source kept only where the destination is (in) or drawn onto it
// there (atop), the destination kept only where the source is not, or cleared.
enum class CompositeOperation { SourceOver, Copy, SourceIn, SourceAtop, DestinationOut, Clear };

class DrawingContext {
public:
    virtual ~DrawingContext() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(CGFloat dx, CGFloat dy) = 0;
    virtual void scale(CGFloat sx, CGFloat sy) = 0;
    // Multiplies the opacity of everything drawn until the matching restore().
    virtual void setAlpha(CGFloat alpha) = 0;
    virtual void setFillColor(Color color) = 0;
    virtual void setStrokeColor(Color color) = 0;
    virtual void setLineWidth(CGFloat width) = 0;

    virtual void beginPath() = 0;
    virtual void moveTo(CGPoint point) = 0;
    virtual void lineTo(CGPoint point) = 0;
    virtual void curveTo(CGPoint control1, CGPoint control2, CGPoint end) = 0;
    virtual void closePath() = 0;
    // Each of these ends what the path held before in a closed figure of its own.
    void addRect(CGRect rect);
    // The radius is limited to half the shorter side.
    void addRoundedRect(CGRect rect, CGFloat radius, CornerStyle style = CornerStyle::Circular);
    void addEllipse(CGRect rect);
    // A rounded rectangle whose radius is half its shorter side.
    void addCapsule(CGRect rect, CornerStyle style = CornerStyle::Circular);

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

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
};

} // namespace platform::graphics

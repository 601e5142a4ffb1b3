// platform::graphics::CairoDrawingContext: the drawing context over a bitmap, with cairo for shapes and pango for text.
#pragma once

// Draws into a bitmap it borrows for its lifetime. `backingScale` maps one
// point to that many pixels (2 for a high-density screen). Text uses the
// system's sans-serif face through fontconfig. Blend modes are cairo's
// operators: source-in also clears what the shape leaves uncovered
// inside the clip. A mask clip is kept as an alpha image of the whole target
// and applied as each drawing is composited.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/DrawingContext.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::graphics {

class CairoDrawingContext final : public DrawingContext {
public:
    explicit CairoDrawingContext(Bitmap& target, double backingScale = 1);
    ~CairoDrawingContext() override;
    CairoDrawingContext(const CairoDrawingContext&) = delete;
    CairoDrawingContext& operator=(const CairoDrawingContext&) = delete;

    void save() override;
    void restore() override;
    void translate(CGFloat dx, CGFloat dy) override;
    void scale(CGFloat sx, CGFloat sy) override;
    void setAlpha(CGFloat alpha) override;
    void setFillColor(Color color) override;
    void setStrokeColor(Color color) override;
    void setLineWidth(CGFloat width) override;
    void concatenateTransform(const CGAffineTransform& transform) override;
    CGAffineTransform currentTransform() const override;
    void setBlendMode(CompositeOperation operation) override;
    void setLineDash(CGFloat phase, std::vector<CGFloat> lengths) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setShadow(std::optional<Shadow> shadow) override;
    void beginTransparencyLayer() override;
    void endTransparencyLayer() override;
    void clipToMask(const Bitmap& mask, CGRect rect) override;

    void beginPath() override;
    void moveTo(CGPoint point) override;
    void lineTo(CGPoint point) override;
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end) override;
    void closePath() override;

    void fillPath(FillRule rule = FillRule::NonZero) override;
    void strokePath() override;
    void clipToPath(FillRule rule = FillRule::NonZero) override;

    CGSize measureText(std::string_view text, const Font& font) override;
    // The size of `text` broken into lines at `width` points (at word
    // boundaries, inside a word only where one word is wider), of any height.
    // Needs no context; any thread.
    static CGSize measureWrappedText(std::string_view text, const Font& font, double width);
    void drawText(std::string_view text, const Font& font, CGRect rect) override;
    void drawImage(const Bitmap& image, CGRect rect) override;
    void drawImage(const Bitmap& image, CGRect rect, CompositeOperation operation, CGFloat fraction) override;
    CGPoint convertPointToDeviceSpace(CGPoint point) const override;
    CGPoint convertPointToUserSpace(CGPoint point) const override;

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        CompositeOperation blendMode = CompositeOperation::SourceOver;
        std::optional<Shadow> shadow;
        // The alpha clip in device pixels, the target's size; none while no mask clips.
        std::shared_ptr<cairo_surface_t> mask;
    };
    struct Layer {
        size_t depth;   // States below the layer's own.
    };
    using Draw = std::function<void(cairo_t*)>;
    void setSource(Color color);
    static void setSource(cairo_t* cairo, Color color, double alpha);
    // Draws through the state's shadow and mask with `operation`; `draw`
    // sets its own source and draws on the cairo context it is given (this
    // one, or a scratch one for the shadow, with the same transform).
    // `drawnBounds`, in device pixels, holds all that it draws, when known.
    void render(CompositeOperation operation, const Draw& draw, std::optional<CGRect> drawnBounds = std::nullopt);
    // Takes the current path off the context and renders it with the state's
    // blend mode and `colour`; `paint` fills or strokes the path it is handed,
    // which lies within `userBounds` (x1, y1, x2, y2 in user space).
    void renderCurrentPath(const std::array<double, 4>& userBounds, Color colour, const Draw& paint);
    void castShadow(const Shadow& shadow, CompositeOperation operation, const Draw& draw, std::optional<CGRect> drawnBounds);
    CGRect deviceClipExtents() const;

    cairo_t* m_cairo;
    double m_backingScale;
    std::vector<State> m_states{State{}};   // The current state is the last; save() pushes a copy.
    std::vector<Layer> m_layers;
};

} // namespace platform::graphics

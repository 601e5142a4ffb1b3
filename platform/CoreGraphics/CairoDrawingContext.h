// platform::graphics::CairoDrawingContext: the drawing context over a bitmap, with cairo for shapes and pango for text.
#pragma once

// Draws into a bitmap it borrows for its lifetime. `backingScale` maps one
// point to that many pixels (2 for a high-density screen). Text uses the
// system's sans-serif face through fontconfig.

#include <vector>

#include "platform/CoreGraphics/DrawingContext.h"

typedef struct _cairo cairo_t;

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

    void beginPath() override;
    void moveTo(CGPoint point) override;
    void lineTo(CGPoint point) override;
    void curveTo(CGPoint control1, CGPoint control2, CGPoint end) override;
    void closePath() override;

    void fillPath(FillRule rule = FillRule::NonZero) override;
    void strokePath() override;
    void clipToPath(FillRule rule = FillRule::NonZero) override;

    CGSize measureText(std::string_view text, const Font& font) override;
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
    };
    void setSource(Color color);

    cairo_t* m_cairo;
    std::vector<State> m_states{State{}};   // The current state is the last; save() pushes a copy.
};

} // namespace platform::graphics

// platform::graphics::CairoDrawingContext: cairo paths and sources, pango layouts for text.
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"

// fontconfig, under pango, loses track of some of the font patterns it
// caches for the life of the process; the leak checker would otherwise
// report them at every exit of a program that drew text. The checker reads
// this when it starts, from the executable only: it serves the statically
// linked fuzz build, and scripts/sanitizers/ holds the same lists for the
// shared-library builds that scripts/sanitize.sh runs.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// pango sets fontconfig up on a thread of its own ("[pango] FcInit") while the
// caller goes on. Neither library is built with the thread checker, so the
// atomics and locks they pair with are invisible to it, and it reports their
// hand-over as races.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libfontconfig.so\nrace:libpangoft2-1.0.so\n";
}

namespace platform::graphics {
namespace {

PangoWeight pangoWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
    }
    return PANGO_WEIGHT_NORMAL;
}

// One line of `text` in `font`, optionally cut to `width` points with an ellipsis.
PangoLayout* makeLayout(cairo_t* cairo, std::string_view text, const Font& font, double width)
{
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, "sans-serif");
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    return layout;
}

cairo_operator_t cairoOperator(CompositeOperation operation)
{
    switch (operation) {
    case CompositeOperation::SourceOver: return CAIRO_OPERATOR_OVER;
    case CompositeOperation::Copy: return CAIRO_OPERATOR_SOURCE;
    case CompositeOperation::SourceIn: return CAIRO_OPERATOR_IN;
    case CompositeOperation::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case CompositeOperation::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case CompositeOperation::Clear: return CAIRO_OPERATOR_CLEAR;
    }
    return CAIRO_OPERATOR_OVER;
}

} // namespace

CairoDrawingContext::CairoDrawingContext(Bitmap& target, double backingScale)
    : m_cairo(cairo_create(target.surface()))
{
    cairo_scale(m_cairo, backingScale, backingScale);
}

CairoDrawingContext::~CairoDrawingContext()
{
    cairo_surface_flush(cairo_get_target(m_cairo));
    cairo_destroy(m_cairo);
}

void CairoDrawingContext::save()
{
    cairo_save(m_cairo);
    m_states.push_back(m_states.back());
}

void CairoDrawingContext::restore()
{
    // An unbalanced restore would leave cairo in an error state for good.
    if (m_states.size() == 1)
        return;
    cairo_restore(m_cairo);
    m_states.pop_back();
}

void CairoDrawingContext::translate(CGFloat dx, CGFloat dy)
{
    cairo_translate(m_cairo, dx, dy);
}

void CairoDrawingContext::scale(CGFloat sx, CGFloat sy)
{
    // A zero scale would make the matrix singular and stop all drawing.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    cairo_scale(m_cairo, sx, sy);
}

void CairoDrawingContext::setAlpha(CGFloat alpha)
{
    m_states.back().alpha *= std::clamp(alpha, 0.0, 1.0);
}

void CairoDrawingContext::setFillColor(Color color)
{
    m_states.back().fill = color;
}

void CairoDrawingContext::setStrokeColor(Color color)
{
    m_states.back().stroke = color;
}

void CairoDrawingContext::setLineWidth(CGFloat width)
{
    cairo_set_line_width(m_cairo, width);
}

void CairoDrawingContext::beginPath()
{
    cairo_new_path(m_cairo);
}

void CairoDrawingContext::moveTo(CGPoint point)
{
    cairo_move_to(m_cairo, point.x, point.y);
}

void CairoDrawingContext::lineTo(CGPoint point)
{
    cairo_line_to(m_cairo, point.x, point.y);
}

void CairoDrawingContext::curveTo(CGPoint control1, CGPoint control2, CGPoint end)
{
    cairo_curve_to(m_cairo, control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

void CairoDrawingContext::closePath()
{
    cairo_close_path(m_cairo);
}

void CairoDrawingContext::setSource(Color color)
{
    // The bitmap's pixels are sRGB; a pattern keeps the components it carries.
    const Color drawn = color.converted(ColorSpace::SRGB).value_or(color);
    cairo_set_source_rgba(m_cairo, drawn.red, drawn.green, drawn.blue, drawn.alpha * m_states.back().alpha);
}

void CairoDrawingContext::fillPath(FillRule rule)
{
    cairo_set_fill_rule(m_cairo, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setSource(m_states.back().fill);
    cairo_fill(m_cairo);
}

void CairoDrawingContext::strokePath()
{
    setSource(m_states.back().stroke);
    cairo_stroke(m_cairo);
}

void CairoDrawingContext::clipToPath(FillRule rule)
{
    cairo_set_fill_rule(m_cairo, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cairo);
}

CGSize CairoDrawingContext::measureText(std::string_view text, const Font& font)
{
    PangoLayout* layout = makeLayout(m_cairo, text, font, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

void CairoDrawingContext::drawText(std::string_view text, const Font& font, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width <= 0)
        return;
    PangoLayout* layout = makeLayout(m_cairo, text, font, r.size.width);
    cairo_save(m_cairo);
    cairo_new_path(m_cairo);
    cairo_move_to(m_cairo, r.origin.x, r.origin.y);
    setSource(m_states.back().fill);
    pango_cairo_show_layout(m_cairo, layout);
    cairo_restore(m_cairo);
    g_object_unref(layout);
}

void CairoDrawingContext::drawImage(const Bitmap& image, CGRect rect)
{
    drawImage(image, rect, CompositeOperation::SourceOver, 1);
}

void CairoDrawingContext::drawImage(const Bitmap& image, CGRect rect, CompositeOperation operation, CGFloat fraction)
{
    const CGRect r = CGRectStandardize(rect);
    if (!(r.size.width > 0) || !(r.size.height > 0) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height))
        return;
    cairo_save(m_cairo);
    cairo_translate(m_cairo, r.origin.x, r.origin.y);
    cairo_scale(m_cairo, r.size.width / image.width(), r.size.height / image.height());
    // Filtering a scaled picture reaches past its edge: keep it inside the rectangle.
    cairo_rectangle(m_cairo, 0, 0, image.width(), image.height());
    cairo_clip(m_cairo);
    cairo_set_source_surface(m_cairo, image.surface(), 0, 0);
    cairo_set_operator(m_cairo, cairoOperator(operation));
    const double opacity = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    cairo_paint_with_alpha(m_cairo, m_states.back().alpha * opacity);
    cairo_restore(m_cairo);
}

CGPoint CairoDrawingContext::convertPointToDeviceSpace(CGPoint point) const
{
    cairo_user_to_device(m_cairo, &point.x, &point.y);
    return point;
}

CGPoint CairoDrawingContext::convertPointToUserSpace(CGPoint point) const
{
    cairo_device_to_user(m_cairo, &point.x, &point.y);
    return point;
}

} // namespace platform::graphics

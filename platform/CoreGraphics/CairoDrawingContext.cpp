// platform::graphics::CairoDrawingContext: cairo paths and sources, pango layouts for text.
#include "platform/CoreGraphics/CairoDrawingContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreImage/FilterContext.h"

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
    case FontWeight::UltraLight: return PANGO_WEIGHT_ULTRALIGHT;
    case FontWeight::Thin: return PANGO_WEIGHT_THIN;
    case FontWeight::Light: return PANGO_WEIGHT_LIGHT;
    case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::Medium: return PANGO_WEIGHT_MEDIUM;
    case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::Heavy: return PANGO_WEIGHT_HEAVY;
    case FontWeight::Black: return PANGO_WEIGHT_ULTRAHEAVY;
    }
    // The switch has no default label, so a compiler can point out an enumerator without a case;
    // this line serves only values outside the enumeration.
    return PANGO_WEIGHT_NORMAL;
}

// One line of `text` in `font`, optionally cut to `width` points with an ellipsis.
PangoLayout* makeLayout(cairo_t* cairo, std::string_view text, const Font& font, double width)
{
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    PangoFontDescription* description = pango_font_description_new();
    // Inter carries all nine weights as faces of their own (the set-up installs it); sans-serif stands in elsewhere.
    pango_font_description_set_family(description, "Inter,sans-serif");
    pango_font_description_set_weight(description, pangoWeight(font.weight));
    // An absolute size is taken in the context's own units, without a screen resolution coming in.
    // Pango counts in 1/1024 of a unit, so size 13 is passed as 13312.
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    // The layout keeps a copy of the description, so this one can go at once.
    pango_font_description_free(description);
    if (font.monospacedDigits) {
        PangoAttrList* features = pango_attr_list_new();
        // The list takes over the attribute, and the layout holds its own reference to the list,
        // so the unref below is the only release needed here.
        pango_attr_list_insert(features, pango_attr_font_features_new("tnum"));
        pango_layout_set_attributes(layout, features);
        pango_attr_list_unref(features);
    }
    // Line breaks in the text do not start a new line; measureWrappedText switches this off again.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // The length goes along because a string_view need not end in a zero byte.
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // A width beyond what Pango's units hold (a "no limit" rectangle) cuts nothing: the text is left whole.
    if (width > 0 && width * PANGO_SCALE < double(std::numeric_limits<int>::max())) {
        // 100 points become 102400 Pango units; the test above keeps the product within an int.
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

cairo_line_cap_t cairoCap(LineCap cap)
{
    switch (cap) {
    case LineCap::Butt: return CAIRO_LINE_CAP_BUTT;
    case LineCap::Round: return CAIRO_LINE_CAP_ROUND;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairoJoin(LineJoin join)
{
    switch (join) {
    case LineJoin::Miter: return CAIRO_LINE_JOIN_MITER;
    case LineJoin::Round: return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    }
    return CAIRO_LINE_JOIN_MITER;
}

// Takes over the reference the caller holds; the surface is destroyed with the last shared_ptr,
// however many saved states point to it.
std::shared_ptr<cairo_surface_t> ownedSurface(cairo_surface_t* surface)
{
    return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// One for every context of the process: it is safe from any thread, and keeps the kernels.
filters::FilterContext& shadowFilters()
{
    // Made when the first shadow is cast; C++ runs this initialisation once even when several
    // threads arrive together.
    static const auto context = filters::FilterContext::create();
    return *context;
}

} // namespace

// Drawing state lives in two stacks that move in step. cairo keeps the matrix, clip and line
// settings, while m_states keeps colours, alpha, blend mode, shadow and mask. Painting goes
// through render(), which combines the two. The top of m_states is read without a check, so it
// must hold at least one state at all times.
CairoDrawingContext::CairoDrawingContext(Bitmap& target, double backingScale)
    : m_cairo(cairo_create(target.surface())), m_backingScale(backingScale)
{
    // This first scale sits under every later transform: at a backing scale of 2, the user point
    // (10, 10) is the pixel (20, 20).
    cairo_scale(m_cairo, backingScale, backingScale);
}

CairoDrawingContext::~CairoDrawingContext()
{
    // Layers still open are ended here, so that what was drawn in them reaches the bitmap; the
    // flush then completes the pixels before the context goes.
    while (!m_layers.empty())
        endTransparencyLayer();
    cairo_surface_flush(cairo_get_target(m_cairo));
    cairo_destroy(m_cairo);
}

void CairoDrawingContext::save()
{
    // Both stacks grow together, and restore() shrinks both; changing only one would pair a matrix
    // and clip with the wrong colours and mask.
    cairo_save(m_cairo);
    m_states.push_back(m_states.back());
}

// Example: with one state, beginTransparencyLayer records depth 1 and pushes a second state. At
// size 2, equal to depth + 1, a restore does nothing; after a save inside the layer the size is 3
// and a restore goes through.
void CairoDrawingContext::restore()
{
    // An unbalanced restore would leave cairo in an error state for good;
    // inside a layer, the states below it are the layer's to restore.
    if (m_states.size() == 1 || (!m_layers.empty() && m_states.size() == m_layers.back().depth + 1))
        return;
    cairo_restore(m_cairo);
    m_states.pop_back();
}

void CairoDrawingContext::translate(CGFloat dx, CGFloat dy)
{
    cairo_translate(m_cairo, dx, dy);
}

// Negative factors pass and mirror the drawing.
void CairoDrawingContext::scale(CGFloat sx, CGFloat sy)
{
    // A zero scale would make the matrix singular and stop all drawing.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    cairo_scale(m_cairo, sx, sy);
}

void CairoDrawingContext::setAlpha(CGFloat alpha)
{
    // Multiplies rather than replaces: 0.5 set twice gives 0.25, and only a restore makes drawing
    // more opaque again.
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
    setSource(m_cairo, color, m_states.back().alpha);
}

void CairoDrawingContext::setSource(cairo_t* cairo, Color color, double alpha)
{
    // The bitmap's pixels are sRGB; a pattern keeps the components it carries.
    const Color drawn = color.converted(ColorSpace::SRGB).value_or(color);
    // The colour's own alpha and the given one multiply: 0.5 and 0.5 paint at 0.25. A colour that
    // cannot be converted is used with its components as they are.
    cairo_set_source_rgba(cairo, drawn.red, drawn.green, drawn.blue, drawn.alpha * alpha);
}

// Shared by fill and stroke. The path is copied out and replayed because render() may call the
// closure twice, once on the shadow's scratch context and once here, and painting uses up the path
// each time. The bounds arrive as two corners in user space and are turned into device pixels to
// limit the shadow.
void CairoDrawingContext::renderCurrentPath(const std::array<double, 4>& userBounds, Color colour, const Draw& paint)
{
    const auto [x1, y1, x2, y2] = userBounds;
    const CGRect bounds = convertRectToDeviceSpace(CGRectMake(x1, y1, x2 - x1, y2 - y1));
    std::unique_ptr<cairo_path_t, void (*)(cairo_path_t*)> path(cairo_copy_path(m_cairo), cairo_path_destroy);
    // The path is gone from the context afterwards, as after a plain cairo fill or stroke.
    cairo_new_path(m_cairo);
    // The reference stays valid through the call, since render() does not change m_states.
    const State& state = m_states.back();
    render(state.blendMode, [&](cairo_t* cairo) {
        cairo_new_path(cairo);
        // The copied points are in user space, so the context that replays them needs the same
        // matrix; castShadow sets it on its scratch context.
        cairo_append_path(cairo, path.get());
        setSource(cairo, colour, state.alpha);
        paint(cairo);
    }, bounds);
}

void CairoDrawingContext::fillPath(FillRule rule)
{
    const auto fillRule = rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
    std::array<double, 4> extents;
    cairo_path_extents(m_cairo, &extents[0], &extents[1], &extents[2], &extents[3]);
    // The rule goes on whichever context paints: a shadow's is a scratch one.
    renderCurrentPath(extents, m_states.back().fill, [fillRule](cairo_t* cairo) {
        cairo_set_fill_rule(cairo, fillRule);
        cairo_fill(cairo);
    });
}

void CairoDrawingContext::strokePath()
{
    std::array<double, 4> extents;
    // Unlike the path's own extents, these include the line width, caps and joins, so a thick
    // line's shadow is not cut at its centre line.
    cairo_stroke_extents(m_cairo, &extents[0], &extents[1], &extents[2], &extents[3]);
    renderCurrentPath(extents, m_states.back().stroke, [](cairo_t* cairo) { cairo_stroke(cairo); });
}

void CairoDrawingContext::concatenateTransform(const CGAffineTransform& transform)
{
    // A singular matrix would stop all drawing for good.
    if (!std::isfinite(CGAffineTransformDeterminant(transform)) || CGAffineTransformDeterminant(transform) == 0
        || !std::isfinite(transform.tx) || !std::isfinite(transform.ty))
        return;
    cairo_matrix_t matrix;
    // cairo's order xx, yx, xy, yy, x0, y0 is the same as a, b, c, d, tx, ty; currentTransform()
    // reads them back the same way.
    cairo_matrix_init(&matrix, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    // The new transform acts on points first, and the matrix already in place acts on the result.
    cairo_transform(m_cairo, &matrix);
}

// Includes the backing scale: a fresh context at scale 2 returns a = d = 2, not the identity.
CGAffineTransform CairoDrawingContext::currentTransform() const
{
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cairo, &matrix);
    return {matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0};
}

void CairoDrawingContext::setBlendMode(CompositeOperation operation)
{
    m_states.back().blendMode = operation;
}

void CairoDrawingContext::setLineDash(CGFloat phase, std::vector<CGFloat> lengths)
{
    // cairo refuses negative lengths and an all-zero pattern, and would keep the error.
    const bool usable = std::all_of(lengths.begin(), lengths.end(), [](CGFloat length) { return length >= 0 && std::isfinite(length); })
        && std::any_of(lengths.begin(), lengths.end(), [](CGFloat length) { return length > 0; }) && std::isfinite(phase);
    // An unusable pattern turns dashing off: {0, 0} or {-1, 3} gives a solid line instead of
    // leaving the old dashes in place.
    if (!usable)
        lengths.clear();
    cairo_set_dash(m_cairo, lengths.data(), static_cast<int>(lengths.size()), usable ? phase : 0);
}

void CairoDrawingContext::setLineCap(LineCap cap)
{
    cairo_set_line_cap(m_cairo, cairoCap(cap));
}

void CairoDrawingContext::setLineJoin(LineJoin join)
{
    cairo_set_line_join(m_cairo, cairoJoin(join));
}

// An offset or blur that is not finite, or a negative blur, means no shadow. The value belongs to
// the current state, so a restore brings the earlier one back.
void CairoDrawingContext::setShadow(std::optional<Shadow> shadow)
{
    if (shadow && (!std::isfinite(shadow->offset.width) || !std::isfinite(shadow->offset.height)
                      || !std::isfinite(shadow->blurRadius) || shadow->blurRadius < 0))
        shadow.reset();
    m_states.back().shadow = shadow;
}

void CairoDrawingContext::beginTransparencyLayer()
{
    // Records the number of states before the layer's own is pushed. restore() and
    // endTransparencyLayer() measure from this depth, so it has to be taken first.
    m_layers.push_back({m_states.size()});
    State inside = m_states.back();
    // Inside, drawing starts plain: the layer takes these as a whole when it ends.
    inside.alpha = 1;
    inside.blendMode = CompositeOperation::SourceOver;
    inside.shadow.reset();
    inside.mask.reset();
    m_states.push_back(std::move(inside));
    // Pushing a group also saves cairo's state, which matches the state pushed above; popping the
    // group undoes it.
    cairo_push_group(m_cairo);
}

void CairoDrawingContext::endTransparencyLayer()
{
    // An end without a begin is ignored, as popping a group that was never pushed would put cairo
    // in a lasting error state.
    if (m_layers.empty())
        return;
    const size_t depth = m_layers.back().depth;
    // Saves left open inside the layer close with it.
    while (m_states.size() > depth + 1) {
        cairo_restore(m_cairo);
        m_states.pop_back();
    }
    // Only possible once the saves made inside are undone, because cairo expects the group's own
    // save on top.
    cairo_pattern_t* content = cairo_pop_group(m_cairo);
    m_states.pop_back();
    m_layers.pop_back();
    // This is the outer state again, so its alpha, blend mode, shadow and mask apply once to the
    // finished layer. Two overlapping opaque shapes in a layer at alpha 0.5 show no darker
    // overlap.
    const State& state = m_states.back();
    render(state.blendMode, [&](cairo_t* cairo) {
        cairo_set_source(cairo, content);
        cairo_paint_with_alpha(cairo, state.alpha);
    });
    // Released only after render(), which may have painted the content twice, for the shadow and
    // for the layer itself.
    cairo_pattern_destroy(content);
}

// Builds a mask the size of the whole target, in device pixels: it starts from the mask in force,
// or from full coverage, and multiplies the new one in. Half coverage under half coverage leaves a
// quarter. render() applies the result to each later drawing until a restore.
void CairoDrawingContext::clipToMask(const Bitmap& mask, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    cairo_surface_t* target = cairo_get_target(m_cairo);
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    // A new surface, not a change to the old one, because saved states may still point to the
    // previous mask and need it unchanged after a restore.
    auto combined = ownedSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    cairo_t* cairo = cairo_create(combined.get());
    if (const auto& previous = m_states.back().mask) {
        cairo_set_source_surface(cairo, previous.get(), 0, 0);
        cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cairo);
    } else {
        cairo_set_source_rgba(cairo, 0, 0, 0, 1);
        cairo_paint(cairo);
    }
    if (r.size.width > 0 && r.size.height > 0 && std::isfinite(r.size.width) && std::isfinite(r.size.height)) {
        cairo_matrix_t matrix;
        cairo_get_matrix(m_cairo, &matrix);
        // The mask is placed with the matrix in force now, so later transforms move the drawing
        // but not the mask.
        cairo_set_matrix(cairo, &matrix);
        cairo_translate(cairo, r.origin.x, r.origin.y);
        // Stretches the mask over the rectangle: a bitmap 50 pixels wide in a rectangle 100 wide
        // is scaled by 2.
        cairo_scale(cairo, r.size.width / mask.width(), r.size.height / mask.height());
        cairo_set_source_surface(cairo, mask.surface(), 0, 0);
        // In is unbounded: outside the mask's rectangle, nothing is left.
        cairo_set_operator(cairo, CAIRO_OPERATOR_IN);
        cairo_paint(cairo);
    } else {
        // An empty or unbounded rectangle lets nothing through, so the mask is cleared and later
        // drawing in this state leaves no mark.
        cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_flush(combined.get());
    m_states.back().mask = std::move(combined);
}

CGRect CairoDrawingContext::deviceClipExtents() const
{
    double x1, y1, x2, y2;
    // cairo gives these in user space, while the shadow works in device pixels, hence the
    // conversion. The target's size then limits the result.
    cairo_clip_extents(m_cairo, &x1, &y1, &x2, &y2);
    const CGRect user = CGRectMake(x1, y1, x2 - x1, y2 - y1);
    const CGRect device = convertRectToDeviceSpace(user);
    cairo_surface_t* target = cairo_get_target(m_cairo);
    return CGRectIntersection(device,
        CGRectMake(0, 0, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target)));
}

// Draws the shape again on an alpha-only scratch bitmap, blurs that, and paints the shadow's
// colour through it at the offset. The scratch covers only pixels whose shadow can reach the clip.
// Failure at any step leaves out the shadow alone; render() still draws the shape.
void CairoDrawingContext::castShadow(const Shadow& shadow, CompositeOperation operation, const Draw& draw, std::optional<CGRect> drawnBounds)
{
    // The offset and blur follow the backing scale but not the current transform, so rotating or
    // scaling the drawing does not turn or stretch its shadow.
    const double dx = shadow.offset.width * m_backingScale, dy = shadow.offset.height * m_backingScale;
    // The blur's deviation is half the radius: a radius of 8 at scale 2 gives sigma 8 and, at
    // three deviations, a reach of 24 pixels.
    const double sigma = std::min(shadow.blurRadius * m_backingScale / 2, filters::FilterContext::kMaxSigma);
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    // Only what lands inside the clip matters: the pixels that cast it lie
    // there before the offset, within the blur's reach.
    const CGRect visible = deviceClipExtents();
    if (CGRectIsEmpty(visible))
        return;
    // Works backwards from where the shadow lands: with dy = 8, row 100 gets its shadow from row
    // 92, give or take the reach. The extra pixel around the drawn bounds leaves room for softened
    // edges.
    CGRect casting = CGRectInset(CGRectOffset(visible, -dx, -dy), -reach, -reach);
    // Nothing outside what is drawn casts anything.
    if (drawnBounds)
        casting = CGRectIntersection(casting, CGRectInset(*drawnBounds, -1, -1));
    if (CGRectIsEmpty(casting) || !std::isfinite(casting.size.width) || !std::isfinite(casting.size.height))
        return;
    // Rounding down here and up at the far edges keeps pixels that are only partly covered.
    const int left = static_cast<int>(std::floor(casting.origin.x));
    const int top = static_cast<int>(std::floor(casting.origin.y));
    const int width = static_cast<int>(std::ceil(CGRectGetMaxX(casting))) - left;
    const int height = static_cast<int>(std::ceil(CGRectGetMaxY(casting))) - top;
    auto scratch = Bitmap::create(width, height, PixelFormat::Alpha8);
    if (!scratch)
        return;
    cairo_t* cairo = cairo_create(scratch->surface());
    // The shift comes before the matrix copy, so it acts in device pixels and puts (left, top) on
    // the scratch's first pixel.
    cairo_translate(cairo, -left, -top);
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cairo, &matrix);
    cairo_transform(cairo, &matrix);
    // A new cairo context starts with default line settings; without these copies, the shadow of a
    // thick or dashed line would not match the line. The fill rule is set by the closure itself.
    cairo_set_line_width(cairo, cairo_get_line_width(m_cairo));
    cairo_set_line_cap(cairo, cairo_get_line_cap(m_cairo));
    cairo_set_line_join(cairo, cairo_get_line_join(m_cairo));
    cairo_set_miter_limit(cairo, cairo_get_miter_limit(m_cairo));
    if (const int dashes = cairo_get_dash_count(m_cairo); dashes > 0) {
        std::vector<double> lengths(static_cast<size_t>(dashes));
        double phase = 0;
        cairo_get_dash(m_cairo, lengths.data(), &phase);
        cairo_set_dash(cairo, lengths.data(), dashes, phase);
    }
    // The closure paints in its own colours, but an alpha-only surface keeps just the coverage, so
    // the drawing's opacity carries into the shadow.
    draw(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(scratch->surface());

    auto alpha = scratch->filterImage();
    if (!alpha)
        return;
    auto blurred = shadowFilters().gaussianBlur(*alpha, sigma);
    if (!blurred)
        return;
    auto cast = Bitmap::fromFilterImage(*blurred);
    if (!cast)
        return;
    cairo_save(m_cairo);
    // The blurred bitmap is already in device pixels; the current matrix would transform it a
    // second time.
    cairo_identity_matrix(m_cairo);
    // The alpha is 1 because the state's alpha is already in the coverage, and would otherwise
    // count twice.
    setSource(m_cairo, shadow.color, 1);
    cairo_set_operator(m_cairo, cairoOperator(operation));
    // The blurred image's x() and y() shift its corner from the scratch's: left 30, x() -24 and dx
    // 4 put it at 10.
    cairo_mask_surface(m_cairo, cast->surface(), left + blurred->x() + dx, top + blurred->y() + dy);
    cairo_restore(m_cairo);
}

// The common path for fills, strokes, text, images and finished layers. The closure may run twice
// and on different contexts, so it must use the context it is given and set up its own source and
// path.
void CairoDrawingContext::render(CompositeOperation operation, const Draw& draw, std::optional<CGRect> drawnBounds)
{
    const State& state = m_states.back();
    // With a mask, shadow and drawing gather in a group that the mask then lets through.
    const bool masked = state.mask != nullptr;
    if (masked)
        cairo_push_group(m_cairo);
    // Inside the group the pieces are laid plainly over each other; the requested operation waits
    // until the masked result meets the target, so that it applies once.
    const CompositeOperation drawnWith = masked ? CompositeOperation::SourceOver : operation;
    // The shadow goes down first, so that the drawing lies on top of it. A fully transparent
    // shadow colour skips the costly blur.
    if (state.shadow && state.shadow->color.alpha > 0)
        castShadow(*state.shadow, drawnWith, draw, drawnBounds);
    cairo_set_operator(m_cairo, cairoOperator(drawnWith));
    draw(m_cairo);
    // Put back so that the operation does not carry over into later drawing.
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_OVER);
    if (masked) {
        // Has to come before the identity matrix is set: cairo fixes a source to the matrix in
        // force when it is set, so the group stays in place while the mask is laid on in device
        // pixels.
        cairo_pop_group_to_source(m_cairo);
        cairo_save(m_cairo);
        cairo_identity_matrix(m_cairo);
        cairo_set_operator(m_cairo, cairoOperator(operation));
        cairo_mask_surface(m_cairo, state.mask.get(), 0, 0);
        cairo_restore(m_cairo);
    }
}

void CairoDrawingContext::clipToPath(FillRule rule)
{
    cairo_set_fill_rule(m_cairo, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Narrows the clip already there and uses up the path. A clip never widens this way; a restore
    // is what brings back the larger one.
    cairo_clip(m_cairo);
}

CGSize CairoDrawingContext::measureText(std::string_view text, const Font& font)
{
    PangoLayout* layout = makeLayout(m_cairo, text, font, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Converts from Pango units: a logical width of 20480 is 20 points. The logical box covers the
    // line's full height and advances, not just the inked part.
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

CGSize CairoDrawingContext::measureWrappedText(std::string_view text, const Font& font, double width)
{
    // Measures on a one-pixel surface of its own, so no drawing context's matrix or state plays a
    // part.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cairo = cairo_create(surface);
    PangoLayout* layout = makeLayout(cairo, text, font, 0);
    // Here line breaks in the text count, so its height can span several lines even without a
    // width limit.
    pango_layout_set_single_paragraph_mode(layout, FALSE);
    if (width > 0 && width * PANGO_SCALE < double(std::numeric_limits<int>::max())) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        // Breaks between words, and inside a word only when it is too long for a line by itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

// The text starts at the rectangle's top left corner and is cut to its width with an ellipsis; the
// height is not looked at, so a tall line runs past the bottom.
void CairoDrawingContext::drawText(std::string_view text, const Font& font, CGRect rect)
{
    const CGRect r = CGRectStandardize(rect);
    if (r.size.width <= 0)
        return;
    PangoLayout* layout = makeLayout(m_cairo, text, font, r.size.width);
    const State& state = m_states.back();
    // No bounds are passed, so a shadow's scratch covers everything whose shadow can reach the
    // clip, which costs more than for a path or an image.
    render(state.blendMode, [&](cairo_t* cairo) {
        cairo_save(cairo);
        // cairo's save does not cover the path, so a path begun before this call is dropped.
        cairo_new_path(cairo);
        cairo_move_to(cairo, r.origin.x, r.origin.y);
        setSource(cairo, state.fill, state.alpha);
        pango_cairo_show_layout(cairo, layout);
        cairo_restore(cairo);
    });
    g_object_unref(layout);
}

void CairoDrawingContext::drawImage(const Bitmap& image, CGRect rect)
{
    drawImage(image, rect, m_states.back().blendMode, 1);
}

void CairoDrawingContext::drawImage(const Bitmap& image, CGRect rect, CompositeOperation operation, CGFloat fraction)
{
    const CGRect r = CGRectStandardize(rect);
    // Written as a negated comparison so that a NaN size is turned away too, which a plain "<= 0"
    // would let through.
    if (!(r.size.width > 0) || !(r.size.height > 0) || !std::isfinite(r.size.width) || !std::isfinite(r.size.height))
        return;
    // A fraction that is not finite draws the image fully transparent. The fraction multiplies the
    // state's alpha: 0.5 of 0.5 paints at 0.25.
    const double opacity = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    const double alpha = m_states.back().alpha * opacity;
    render(operation, [&](cairo_t* cairo) {
        cairo_save(cairo);
        cairo_translate(cairo, r.origin.x, r.origin.y);
        // From here one unit is one image pixel, so the clip and the source use the image's own
        // size: 200 pixels in a rectangle 100 wide are scaled by 0.5.
        cairo_scale(cairo, r.size.width / image.width(), r.size.height / image.height());
        // Filtering a scaled picture reaches past its edge: keep it inside the rectangle.
        cairo_new_path(cairo);
        cairo_rectangle(cairo, 0, 0, image.width(), image.height());
        cairo_clip(cairo);
        if (image.format() == PixelFormat::Alpha8) {
            // An alpha-only image is drawn as black at its alpha.
            cairo_set_source_rgba(cairo, 0, 0, 0, alpha);
            // The image serves as the mask through which the black source is painted, with the
            // opacity carried by the source.
            cairo_mask_surface(cairo, image.surface(), 0, 0);
        } else {
            cairo_set_source_surface(cairo, image.surface(), 0, 0);
            cairo_paint_with_alpha(cairo, alpha);
        }
        cairo_restore(cairo);
    }, convertRectToDeviceSpace(r));
}

CGPoint CairoDrawingContext::convertPointToDeviceSpace(CGPoint point) const
{
    // Applies the whole matrix, backing scale included, so the result is in bitmap pixels.
    cairo_user_to_device(m_cairo, &point.x, &point.y);
    return point;
}

CGPoint CairoDrawingContext::convertPointToUserSpace(CGPoint point) const
{
    // Needs an invertible matrix, which is another reason scale() and concatenateTransform() turn
    // singular ones away.
    cairo_device_to_user(m_cairo, &point.x, &point.y);
    return point;
}

} // namespace platform::graphics

// TNQXArtPainter: the art's shapes, moved by the drawing value, through cairo paths.
#include "TNQXArtPainter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/CoreGraphics/DrawingContext.h"

using platform::foundation::Value;
using platform::graphics::Path;

namespace {

// Draws vector shapes described by a dictionary, recomputing their geometry from the drawing value
// on every pass. vlSetInfo() keeps the dictionary, and drawContentWithValue() fits the view box
// into the content rectangle, then builds, transforms and paints one shape after another. Numbers
// are read leniently, a missing or unreadable one giving way to a default, while path strings are
// read strictly: one bad token rejects the whole string, and that shape is skipped while the
// others are still drawn.
double artNumber(const Value* value, double fallback)
{
    if (!value)
        return fallback;
    return value->doubleValue().value_or(fallback);
}

double artNumberAt(const Value& dictionary, const char* key, double fallback)
{
    return artNumber(dictionary.find(key), fallback);
}

// The eased share of a segment.
double artEasedShare(double share, const Value* ease)
{
    const std::string* kind = ease ? ease->string() : nullptr;
    // Halfway through a segment "in" gives 0.25 and "out" gives 0.75; both keep 0 and 1 where they
    // are, so segments still meet at their stops.
    if (kind && *kind == "in")
        return share * share;
    if (kind && *kind == "out")
        return 1 - (1 - share) * (1 - share);
    return share;
}

// The scale at `progress` through the stops, on one axis.
double artScaleThroughStops(const Value& stops, double progress, const char* axis)
{
    const auto* list = stops.array();
    if (!list || list->empty())
        return 1;
    const Value* previous = nullptr;
    // Stops must be listed by rising "at", since the first one at or beyond `progress` ends the
    // segment. With x 1 at 0 and 1.2 at 0.5, progress 0.25 has share 0.5 and gives 1.1, or 1.15
    // when the second stop eases "out". Before the first stop and after the last, the nearest
    // stop's scale holds.
    for (const auto& stop : *list) {
        const double at = artNumberAt(stop, "at", 0);
        if (progress <= at) {
            if (!previous)
                return artNumberAt(stop, axis, 1);
            const double from = artNumberAt(*previous, "at", 0);
            const double share = at > from ? (progress - from) / (at - from) : 1;
            const double start = artNumberAt(*previous, axis, 1), end = artNumberAt(stop, axis, 1);
            return start + (end - start) * artEasedShare(share, stop.find("ease"));
        }
        previous = &stop;
    }
    return artNumberAt((*list)[list->size() - 1], axis, 1);
}

// A rectangle attribute at `progress`: its own value moving to the animation's "to".
double artAnimatedAttribute(const Value* animate, const char* key, double base, double progress)
{
    const Value* entry = animate ? animate->find(key) : nullptr;
    const Value* to = entry ? entry->find("to") : nullptr;
    if (!to)
        return base;
    // From 10 to 16 at progress 0.5 gives 13. A "to" that is no number falls back to `base`, so
    // the attribute stands still.
    return base + (artNumber(to, base) - base) * progress;
}

bool artPaints(const Value* paint)
{
    if (!paint)
        return false;
    const std::string* name = paint->string();
    // Any value but the string "none" paints, whatever its type, as the colour itself is not read.
    return !(name && *name == "none");
}

// Reads numbers of path data one at a time, commas and spaces between.
class ArtPathReader {
public:
    explicit ArtPathReader(const std::string& data) : m_data(data) { }
    void skipSeparators()
    {
        while (m_at < m_data.size() && (std::isspace(static_cast<unsigned char>(m_data[m_at])) || m_data[m_at] == ','))
            ++m_at;
    }
    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_data.size();
    }
    std::optional<char> command()
    {
        // A character that is not a letter is left unread, so the position moves only when a
        // command is returned.
        skipSeparators();
        if (m_at < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[m_at])))
            return m_data[m_at++];
        return std::nullopt;
    }
    std::optional<double> number()
    {
        skipSeparators();
        if (m_at >= m_data.size())
            return std::nullopt;
        const char* start = m_data.c_str() + m_at;
        char* end = nullptr;
        // strtod stops at the first character that cannot continue the number, so "10-5" reads as
        // 10 and then -5 without a separator. It also accepts "inf" and "nan" and turns 1e999 into
        // infinity, which the finite check rejects.
        const double value = std::strtod(start, &end);
        if (end == start || !std::isfinite(value))
            return std::nullopt;
        m_at += size_t(end - start);
        return value;
    }
    std::optional<CGPoint> point()
    {
        auto x = number();
        auto y = x ? number() : std::nullopt;
        if (!y)
            return std::nullopt;
        return CGPointMake(*x, *y);
    }

private:
    // Held by reference: the string must outlive the reader.
    const std::string& m_data;
    size_t m_at = 0;
};

} // namespace

std::optional<Path> TNQXArtPathFromString(const std::string& data)
{
    ArtPathReader reader(data);
    Path path;
    // Each segment needs its own letter: "M0 0 L10 0 20 0" is rejected at the 20, where a command
    // is expected. Relative commands such as "l" are rejected too. An empty string gives an empty
    // path, not none.
    while (!reader.atEnd()) {
        const auto command = reader.command();
        if (!command)
            return std::nullopt;
        switch (*command) {
        case 'M':
        case 'L': {
            auto point = reader.point();
            if (!point)
                return std::nullopt;
            *command == 'M' ? path.moveTo(*point) : path.lineTo(*point);
            break;
        }
        case 'C': {
            auto first = reader.point();
            auto second = first ? reader.point() : std::nullopt;
            auto end = second ? reader.point() : std::nullopt;
            if (!end)
                return std::nullopt;
            path.curveTo(*first, *second, *end);
            break;
        }
        case 'Z':
        case 'z': path.closePath(); break;
        default: return std::nullopt;
        }
    }
    return path;
}

platform::Result<void> TNQXArtPainter::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXImagePainter::vlSetInfo(info); !base)
        return base;
    // Cleared first, so a painter given new info without a "qxArt" dictionary goes back to drawing
    // its image. When the base class fails, the old art stays.
    m_art.reset();
    if (info)
        if (const Value* art = info->objectForKey("qxArt"); art && art->dictionary())
            m_art = *art;
    return {};
}

void TNQXArtPainter::drawContentWithValue(const std::optional<Value>& value)
{
    if (!m_art) {
        QXImagePainter::drawContentWithValue(value);
        return;
    }
    auto* context = currentContext();
    const Value* viewBox = m_art->find("viewBox");
    const Value* shapes = m_art->find("art");
    // Art that lacks a part draws nothing; it does not fall back to the image.
    if (!context || !viewBox || !shapes || !shapes->array())
        return;
    const double boxWidth = artNumberAt(*viewBox, "w", 0), boxHeight = artNumberAt(*viewBox, "h", 0);
    const CGRect room = contentRect();
    // Written as a negation so that a NaN box size is turned away as well.
    if (!(boxWidth > 0) || !(boxHeight > 0) || room.size.width <= 0 || room.size.height <= 0)
        return;
    const double progress = std::clamp(value ? value->doubleValue().value_or(0) : 0.0, 0.0, 1.0);
    // The smaller ratio keeps the whole box visible. A 26 by 22 box in a 52 by 66 room gets scale
    // 2 and is 44 high; an alignment of 0.5 puts half of the spare 22 above it, so `top` is 11
    // below the room's origin.
    const double scale = std::min(room.size.width / boxWidth, room.size.height / boxHeight);
    const double left = room.origin.x + (room.size.width - boxWidth * scale) * alignment.x;
    const double top = room.origin.y + (room.size.height - boxHeight * scale) * alignment.y;
    const auto tint = resolvedTint();
    for (const auto& shape : *shapes->array()) {
        const Value* animate = shape.find("animate");
        Path outline;
        if (const Value* rect = shape.find("rect")) {
            const double x = artAnimatedAttribute(animate, "x", artNumberAt(*rect, "x", 0), progress);
            const double y = artAnimatedAttribute(animate, "y", artNumberAt(*rect, "y", 0), progress);
            const double w = artAnimatedAttribute(animate, "w", artNumberAt(*rect, "w", 0), progress);
            const double h = artAnimatedAttribute(animate, "h", artNumberAt(*rect, "h", 0), progress);
            const double rx = artAnimatedAttribute(animate, "rx", artNumberAt(*rect, "rx", 0), progress);
            // Animated sizes may pass below zero on the way to their "to", hence the floors.
            outline.addRoundedRect(CGRectMake(x, y, std::max(w, 0.0), std::max(h, 0.0)), std::max(rx, 0.0));
        } else if (const Value* data = shape.find("path"); data && data->string()) {
            auto parsed = TNQXArtPathFromString(*data->string());
            if (!parsed)
                continue;
            outline = std::move(*parsed);
        } else {
            continue;
        }
        // Saved and restored around each shape, so one shape's movement does not carry over to the
        // next.
        context->save();
        context->translate(left, top);
        context->scale(scale, scale);
        // Applied after the fit, so offsets are in view box units, and before the scale about (cx,
        // cy), so the offset is not itself scaled.
        if (const Value* move = animate ? animate->find("translate") : nullptr)
            context->translate(artNumberAt(*move, "x", 0) * progress, artNumberAt(*move, "y", 0) * progress);
        if (const Value* grow = animate ? animate->find("scale") : nullptr) {
            const double cx = artNumberAt(*grow, "cx", 0), cy = artNumberAt(*grow, "cy", 0);
            const Value* stops = grow->find("stops");
            const double sx = stops ? artScaleThroughStops(*stops, progress, "x") : 1;
            const double sy = stops ? artScaleThroughStops(*stops, progress, "y") : 1;
            // Keeps (cx, cy) in place while the rest scales around it: with cx 13 and sx 2, x = 14
            // moves to 15.
            context->translate(cx, cy);
            context->scale(sx, sy);
            context->translate(-cx, -cy);
        }
        if (artPaints(shape.find("fill"))) {
            context->setFillColor(tint);
            context->beginPath();
            context->addPath(outline);
            context->fillPath();
        }
        if (artPaints(shape.find("stroke"))) {
            context->setStrokeColor(tint);
            // The width is in view box units and is scaled with the shape. The stroke comes after
            // the fill and so lies over its edge.
            context->setLineWidth(artNumberAt(shape, "strokeWidth", 1));
            context->beginPath();
            context->addPath(outline);
            context->strokePath();
        }
        context->restore();
    }
}

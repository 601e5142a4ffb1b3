// QXPainter: reading painter infos, rounded paths, and the drawing steps over the current graphics context.
#include "QXPainter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXCaarPainter.h"
#include "QXCirclePainter.h"
#include "QXImagePainter.h"
#include "QXStringPainter.h"
#include "QXSystemSymbolPainter.h"
#include "QXValuePositionPainter.h"

using platform::Error;
using platform::Result;
using namespace platform::graphics;

namespace {

// Shared by every painter. Relaxed access is enough because no other data is published through the
// flag.
std::atomic<bool> s_radiiFieldMissing{false};

} // namespace

void QXRegisterPainterClasses()
{
    static std::once_flag registered;
    // The makers only run later, outside call_once, so a painter that makes nested painters can
    // come back here without deadlock.
    std::call_once(registered, [] {
        QXRegisterInfoClass("QXPainter", [] { return std::make_shared<QXPainter>(); });
        QXRegisterInfoClass("QXCirclePainter", [] { return std::make_shared<QXCirclePainter>(); });
        QXRegisterInfoClass("QXValuePositionPainter", [] { return std::make_shared<QXValuePositionPainter>(); });
        QXRegisterInfoClass("QXStringPainter", [] { return std::make_shared<QXStringPainter>(); });
        QXRegisterInfoClass("QXSystemSymbolPainter", [] { return std::make_shared<QXSystemSymbolPainter>(); });
        QXRegisterInfoClass("QXCaarPainter", [] { return std::make_shared<QXCaarPainter>(); });
        QXRegisterInfoClass("QXImagePainter", [] { return std::make_shared<QXImagePainter>(); });
    });
}

Result<std::shared_ptr<QXPainter>> QXPainter::painterWithInfo(const std::shared_ptr<QXInfo>& info)
{
    QXRegisterPainterClasses();
    return vlObjectFromInfo<QXPainter>(info, "QXPainter");
}

// A key that yields no painter info is a success holding null, so callers must check the pointer
// as well as the result. Errors come only from making the painter.
Result<std::shared_ptr<QXPainter>> QXPainter::painterForKey(const QXInfo& info, std::string_view key, const QXInfo::Styles& styles)
{
    auto read = info.painterForKey(key, styles);
    if (!read || !read->info)
        return std::shared_ptr<QXPainter>();
    return painterWithInfo(read->info);
}

Result<void> QXPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    return setInfoSlot()(*this, painterInfo);
}

QXPainter::SetInfoSlot& QXPainter::setInfoSlot()
{
    // Allocated once and never freed, so the slot stays usable while other statics are torn down
    // at exit. Its built-in behaviour is readInfo().
    static auto* slot = new SetInfoSlot("vlSetInfo:",
        [](QXPainter& painter, const std::shared_ptr<QXInfo>& painterInfo) { return painter.readInfo(painterInfo); });
    return *slot;
}

QXPainter::DrawSlot& QXPainter::drawInRectSlot()
{
    // Kept for the life of the process like the slot above. Nested painters are drawn through it
    // too, since drawLayers() calls their drawInRect().
    static auto* slot = new DrawSlot("drawInRect:withValue:",
        [](QXPainter& painter, CGRect rect, const std::optional<Value>& value) { painter.drawLayers(rect, value); });
    return *slot;
}

void QXPainter::setAssociatedValue(const void* key, std::shared_ptr<const void> value)
{
    // Null removes the entry. Keys are compared by address, so the same pointer must be used to
    // read a value back.
    if (value)
        m_associated[key] = std::move(value);
    else
        m_associated.erase(key);
}

std::shared_ptr<const void> QXPainter::associatedValue(const void* key) const
{
    auto found = m_associated.find(key);
    return found == m_associated.end() ? nullptr : found->second;
}

Result<void> QXPainter::readInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    // Null is accepted and leaves the painter as it was.
    if (!painterInfo)
        return {};
    // The shared reading of the shape keys, through a holder, as any painter key is read.
    auto holder = QXInfo::infoWithDictionary(Value(platform::foundation::Dictionary{{"p", painterInfo->dictionary()}}));
    // The shared reader takes a painter by key, so the dictionary is wrapped under "p" and read
    // back from there.
    auto read = holder ? holder->painterForKey("p") : std::nullopt;
    if (!read)
        return {};
    info = painterInfo;
    fillColor = read->fillColor;
    frameColor = read->strokeColor;
    strokeWidth = read->strokeWidth;
    std::copy_n(read->radii.begin(), 4, radii.begin());
    dash = read->dash;
    insets = read->insets;
    glideTime = read->glideTime;
    shadow = read->shadow;
    innerShadow = painterInfo->shadowForKey("qxInnerShadow");
    backColor = painterInfo->colorForKey("qxBackColor");
    loop = painterInfo->boolForKey("qxLoop", false);
    // Nested painters go through painterWithInfo() and so through this same reading, to whatever
    // depth the markup has. The first one that fails ends the reading with its error.
    if (auto intro = painterInfo->childInfoForKey("qxIntroPainter")) {
        auto made = painterWithInfo(intro);
        if (!made)
            return made.error();
        introPainter = made.value();
    }
    // Emptied first, so reading another info does not add to the old children. Markup order is
    // kept and becomes the drawing order.
    childPainters.clear();
    if (auto children = painterInfo->childInfoArrayForKey("qxPainters")) {
        for (const auto& child : *children) {
            auto made = painterWithInfo(child);
            if (!made)
                return made.error();
            childPainters.push_back(made.value());
        }
    }
    return {};
}

std::shared_ptr<QXPainter> QXPainter::copy() const
{
    return copyOf(*this);
}

// Puts copies in place of the nested painters held here, which a member-wise copy would share with
// its source; changing one painter's children then leaves the other's alone.
void QXPainter::copyChildPainters()
{
    if (introPainter)
        introPainter = introPainter->copy();
    for (auto& child : childPainters)
        child = child->copy();
}

std::optional<std::array<double, 4>> QXPainter::fieldNamed(std::string_view name) const
{
    // Empty for any name but "_radii", and for that one too while it is switched off.
    if (name != "_radii" || s_radiiFieldMissing.load(std::memory_order_relaxed))
        return std::nullopt;
    return radii;
}

void QXPainter::setFieldMissing(std::string_view name, bool missing)
{
    if (name == "_radii")
        s_radiiFieldMissing.store(missing, std::memory_order_relaxed);
}

Path QXPainter::roundedPathForRect(CGRect rect) const
{
    Path path;
    path.addRoundedRect(rect, CornerRadii{radii[0], radii[1], radii[2], radii[3]});
    return path;
}

Color QXPainter::color(const QXColor& color)
{
    return Color::sRGB(color.red, color.green, color.blue, color.alpha);
}

Shadow QXPainter::contextShadow(const QXShadow& shadow)
{
    // The vertical offset changes sign on the way to the context: offsetY 3 becomes a height of
    // -3. Outer and inner shadows both pass through here.
    return Shadow{CGSizeMake(shadow.offsetX, -shadow.offsetY), shadow.blurRadius, color(shadow.color)};
}

DrawingContext* QXPainter::currentContext()
{
    auto current = GraphicsContext::current();
    return current ? current->drawingContext() : nullptr;
}

void QXPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    drawInRectSlot()(*this, rect, value);
}

// Draws from back to front: back colour, intro painter, own shape, own content, child painters.
// The insets narrow only the shape and the content; the rest get the full rect.
void QXPainter::drawLayers(CGRect rect, const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    if (backColor) {
        context->setFillColor(color(*backColor));
        context->beginPath();
        context->addRect(rect);
        context->fillPath();
    }
    if (introPainter)
        introPainter->drawInRect(rect, value);
    // A 100 by 40 rect at the origin with insets of 10 left and right and 4 top and bottom leaves
    // 80 by 32 at (10, 4).
    const CGRect inner = CGRectMake(rect.origin.x + insets.left, rect.origin.y + insets.top,
        rect.size.width - insets.left - insets.right, rect.size.height - insets.top - insets.bottom);
    // Stored before the content is drawn, because drawContentWithValue() is passed the value but
    // no rect.
    m_contentRect = inner;
    // Insets that use up the rect skip the shape and the content, while the children below still
    // draw.
    if (inner.size.width > 0 && inner.size.height > 0) {
        drawRoundRectInRect(inner);
        drawContentWithValue(value);
    }
    for (const auto& child : childPainters)
        child->drawInRect(rect, value);
}

void QXPainter::drawRoundRectInRect(CGRect rect)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    const Path shape = roundedPathForRect(rect);
    if (fillColor) {
        // Saving and restoring keeps the shadow to the fill; otherwise the stroke below would cast
        // it as well.
        context->save();
        if (shadow)
            context->setShadow(contextShadow(*shadow));
        context->setFillColor(color(*fillColor));
        context->beginPath();
        context->addPath(shape);
        context->fillPath();
        context->restore();
    }
    if (frameColor && strokeWidth > 0) {
        // Inside the shape: the path runs half a width in, its corners as much smaller.
        const double half = strokeWidth / 2;
        // A stroke is centred on its path. With width 2 and radius 6 the path runs 1 in with
        // radius 5, so the line covers the outer 2 points of the shape. The clamp keeps a radius
        // smaller than half the width from going negative.
        Path frame;
        frame.addRoundedRect(CGRectInset(rect, half, half),
            CornerRadii{std::max(0.0, radii[0] - half), std::max(0.0, radii[1] - half), std::max(0.0, radii[2] - half),
                std::max(0.0, radii[3] - half)});
        context->save();
        context->setStrokeColor(color(*frameColor));
        context->setLineWidth(strokeWidth);
        context->setLineDash(0, dash);
        context->beginPath();
        context->addPath(frame);
        context->strokePath();
        context->restore();
    }
    if (innerShadow) {
        // Cast by a frame around the shape, which the clip to the shape itself hides.
        const double pad = std::abs(innerShadow->offsetY) + 2 * innerShadow->blurRadius + 1;
        Path ring;
        ring.addRect(CGRectInset(rect, -pad, -pad));
        ring.append(shape);
        context->save();
        context->beginPath();
        context->addPath(shape);
        // The clip must be set before the ring is filled. The ring lies outside it, so its black
        // does not show and only the shadow it casts falls into the shape.
        context->clipToPath();
        context->setShadow(contextShadow(*innerShadow));
        context->setFillColor(Color::black());
        context->beginPath();
        context->addPath(ring);
        // Even-odd leaves the shape as a hole, since it lies within both outlines. Filled solid,
        // there would be no inner edge to cast the shadow.
        context->fillPath(FillRule::EvenOdd);
        context->restore();
    }
}

// Nothing by default: a plain painter is just its shape. It is called after the shape is drawn, so
// content lands on top of it.
void QXPainter::drawContentWithValue(const std::optional<Value>&) { }

// TNQXInnerShadowPainter: the base painting without its inner shadow, then the shadow cast from a hidden frame.
#include "TNQXInnerShadowPainter.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "TNQXArtPainter.h"
#include "TNQXMaxVolumeTrackPainter.h"

using namespace platform::graphics;

void TNQXRegisterMarkupViewPainters()
{
    static std::once_flag registered;
    // Repeated calls do nothing. The runtime's own painters are registered before the
    // application's.
    std::call_once(registered, [] {
        QXRegisterPainterClasses();
        QXRegisterInfoClass("TNQXInnerShadowPainter", [] { return std::make_shared<TNQXInnerShadowPainter>(); });
        QXRegisterInfoClass("TNQXMaxVolumeTrackPainter", [] { return std::make_shared<TNQXMaxVolumeTrackPainter>(); });
        QXRegisterInfoClass("TNQXArtPainter", [] { return std::make_shared<TNQXArtPainter>(); });
    });
}

platform::Result<void> TNQXInnerShadowPainter::vlSetInfo(const std::shared_ptr<QXInfo>& painterInfo)
{
    // A failure of the base is passed on before the fields below are touched.
    if (auto base = QXPainter::vlSetInfo(painterInfo); !base)
        return base;
    if (!painterInfo)
        return {};
    // The base's own field is reused; drawRoundRectInRect hides it from the base while that draws.
    innerShadow = painterInfo->shadowForKey("qxInnerShadow");
    shadowsInsideStroke = painterInfo->boolForKey("qxInnerShadowInsideStroke", false);
    return {};
}

void TNQXInnerShadowPainter::drawRoundRectInRect(CGRect rect)
{
    if (!innerShadow) {
        QXPainter::drawRoundRectInRect(rect);
        return;
    }
    // Taken away while the base draws, so that it draws fill and frame alone.
    const QXShadow shadow = *std::exchange(innerShadow, std::nullopt);
    QXPainter::drawRoundRectInRect(rect);
    // Put back before the context check, whose early return would otherwise lose the shadow for
    // later draws.
    innerShadow = shadow;
    DrawingContext* context = currentContext();
    if (!context)
        return;
    if (shadowsInsideStroke)
        drawInsideStroke(*context, rect, shadow);
    else
        drawInsideShape(*context, rect, shadow);
}

void TNQXInnerShadowPainter::drawInsideShape(DrawingContext& context, CGRect rect, const QXShadow& shadow) const
{
    const Path shape = roundedPathForRect(rect);
    // The frame must be wide enough for the shadow to have no outer end inside the shape. An
    // offset of -2 with a blur of 4 gives 2 + 8 + 1 = 11 points.
    const double pad = std::abs(shadow.offsetY) + 2 * shadow.blurRadius + 1;
    Path ring;
    ring.addRect(CGRectInset(rect, -pad, -pad));
    ring.append(shape);
    // The ring lies wholly outside the clip; only its shadow, moved back by the shift, falls inside.
    const double shift = rect.size.width + 2 * pad + 10;
    QXShadow moved = shadow;
    // For a width of 100 and a pad of 11 the shift is 132: the ring's left edge lands 21 points
    // right of the shape, and the shadow, offset by -132, falls back around it.
    moved.offsetX -= shift;
    context.save();
    context.beginPath();
    context.addPath(shape);
    context.clipToPath();
    context.setShadow(contextShadow(moved));
    context.setFillColor(Color::black());
    context.beginPath();
    context.addPath(ring.translated(shift, 0));
    // Even-odd filling makes the appended shape a hole in the rectangle, so the shadow comes from
    // the surroundings alone.
    context.fillPath(FillRule::EvenOdd);
    context.restore();
}

void TNQXInnerShadowPainter::drawInsideStroke(DrawingContext& context, CGRect rect, const QXShadow& shadow) const
{
    const CGRect inner = CGRectInset(rect, strokeWidth, strokeWidth);
    // A stroke that covers the whole shape leaves no inside to shade. The negated form also stops
    // sizes that are not numbers.
    if (!(inner.size.width > 0) || !(inner.size.height > 0))
        return;
    // Device pixels per point, at least 1. At 2, the hole below is enlarged by 1/2 point on each
    // side, so the black frame's edge stays outside the clip.
    const double pixel = std::max(1.0, context.convertRectToDeviceSpace(CGRectMake(0, 0, 1, 1)).size.width);
    const double pad = std::abs(shadow.offsetY) + 2 * shadow.blurRadius + 1;
    Path ring;
    ring.addRect(CGRectInset(inner, -pad, -pad));
    ring.append(roundedPathForRect(CGRectInset(inner, -1 / pixel, -1 / pixel)));
    context.save();
    context.beginPath();
    context.addPath(roundedPathForRect(inner));
    context.clipToPath();
    context.setShadow(contextShadow(shadow));
    context.setFillColor(Color::black());
    context.beginPath();
    context.addPath(ring);
    context.fillPath(FillRule::EvenOdd);
    context.restore();
}

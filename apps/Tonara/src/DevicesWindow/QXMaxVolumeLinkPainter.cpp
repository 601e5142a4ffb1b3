// QXMaxVolumeLinkPainter: the seven dots.
#include "QXMaxVolumeLinkPainter.h"

#include "platform/AppKit/SystemColors.h"

// Fills a vertical run of dots centred across the rectangle, and draws nothing without a context
// or when not even one dot would fit.
void QXMaxVolumeLinkPainter::drawInRect(CGRect rect, const std::optional<Value>&)
{
    platform::graphics::DrawingContext* context = currentContext();
    if (!context || rect.size.width < kDotDiameter || rect.size.height < kDotDiameter)
        return;
    context->setFillColor(platform::appkit::SystemColors::labelColor().resolved().withAlpha(kOpacity));
    const double left = CGRectGetMidX(rect) - kDotDiameter / 2;
    for (int dot = 0; dot < kDotCount; ++dot) {
        platform::graphics::Path circle;
        // The last dot starts at 6 * 4 = 24 and ends at 26, so the full column needs a height of
        // 26.
        circle.addEllipse(CGRectMake(left, rect.origin.y + dot * kDotPitch, kDotDiameter, kDotDiameter));
        context->beginPath();
        context->addPath(circle);
        context->fillPath();
    }
}

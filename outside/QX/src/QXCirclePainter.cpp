// QXCirclePainter: the circle's path, filled and framed inside.
#include "QXCirclePainter.h"

#include <algorithm>

using namespace platform::graphics;

Path QXCirclePainter::circlePathForRect(CGRect rect) const
{
    // The shorter side is the diameter: a rectangle of 100 by 40 at the origin gives a circle of
    // 40 at x 30, y 0.
    const double side = std::min(rect.size.width, rect.size.height);
    Path path;
    path.addEllipse(CGRectMake(CGRectGetMidX(rect) - side / 2, CGRectGetMidY(rect) - side / 2, side, side));
    return path;
}

void QXCirclePainter::drawRoundRectInRect(CGRect rect)
{
    DrawingContext* context = currentContext();
    if (!context)
        return;
    if (fillColor) {
        context->save();
        // Set between save() and restore(), so the shadow falls from the fill and does not carry
        // over to the frame.
        if (shadow)
            context->setShadow(contextShadow(*shadow));
        context->setFillColor(color(*fillColor));
        context->beginPath();
        context->addPath(circlePathForRect(rect));
        context->fillPath();
        context->restore();
    }
    if (frameColor && strokeWidth > 0) {
        const double half = strokeWidth / 2;
        context->save();
        context->setStrokeColor(color(*frameColor));
        context->setLineWidth(strokeWidth);
        context->setLineDash(0, dash);
        context->beginPath();
        // A stroke is centred on its path, so half its width is taken off each side. In a 40 by 40
        // rectangle with a stroke of 4, the path is 36 across and the outer edge reaches exactly
        // 40.
        context->addPath(circlePathForRect(CGRectInset(rect, half, half)));
        context->strokePath();
        context->restore();
    }
}

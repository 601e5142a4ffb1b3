// QXReorderInsertionIndicator: placed across the row column of its list, in the list's clip view, drawn in the
// accent colour.
#include "QXReorderInsertionIndicator.h"

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>

#include "TNQXListView.h"

QXReorderInsertionIndicator::QXReorderInsertionIndicator() : View(CGRectZero)
{
    setWantsLayer(true);
}

void QXReorderInsertionIndicator::show(TNQXListView& list, CGFloat y)
{
    m_markerY = y;
    auto scroll = list.enclosingScrollView();
    View* container = scroll ? static_cast<View*>(scroll->contentView().get()) : &list;
    const auto& insets = list.contentInsets();
    const CGFloat width = std::max(kMinimumWidth, list.bounds().size.width - insets.left - insets.right - 4);
    const CGPoint at = container->convertPointFromView(CGPointMake(insets.left + 2, y), &list);
    setFrame(CGRectMake(at.x, at.y - kHeight / 2, width, kHeight));
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (superview().get() != container)
        container->addSubview(self);
    setHidden(false);
    setNeedsDisplay(true);
}

void QXReorderInsertionIndicator::remove()
{
    setHidden(true);
    removeFromSuperview();
}

void QXReorderInsertionIndicator::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    const CGRect bounds = this->bounds();
    const CGFloat middle = bounds.size.height / 2;
    context.setStrokeColor(platform::appkit::SystemAccent::effectiveAccentColor());
    context.setLineWidth(kLineWidth);
    context.setLineCap(platform::graphics::LineCap::Round);
    context.beginPath();
    // The drawing space runs from the top left, y downwards; the ring and the line sit on the vertical middle either way.
    context.addEllipse(CGRectMake(1, (bounds.size.height - 8) * 0.5 + 1, 6, 6));
    context.moveTo(CGPointMake(7, middle));
    context.lineTo(CGPointMake(CGRectGetMaxX(bounds) - 1, middle));
    context.strokePath();
}

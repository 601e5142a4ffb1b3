// QXReorderInsertionIndicator: placed across the row column of its list, drawn in the accent colour.
#include "QXReorderInsertionIndicator.h"

#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/DrawingContext.h"

#include <algorithm>

#include "TNQXListView.h"

void QXReorderInsertionIndicator::place(TNQXListView& list, CGFloat y)
{
    m_markerY = y;
    const auto& insets = list.contentInsets();
    // The list is flipped: y grows downwards from its top, as the marker is given.
    setFrame(CGRectMake(insets.left, y - kThickness / 2,
        std::max<CGFloat>(0, list.bounds().size.width - insets.left - insets.right), kThickness));
    // Added again even when already there: on top of the rows placed since.
    list.addSubview(std::static_pointer_cast<View>(shared_from_this()));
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
    context.setFillColor(platform::appkit::SystemColors::systemBlueColor().resolved());
    context.beginPath();
    context.addRoundedRect(bounds(), kThickness / 2, platform::graphics::CornerStyle::Circular);
    context.fillPath();
}

// platform::appkit::ClipView: scrolling within the document's rectangle.
#include "platform/AppKit/ClipView.h"

#include <algorithm>

namespace platform::appkit {

// Scrolls by moving the bounds' origin over the document, which is the first subview. The old
// document is removed before the new one is added, so that the new one comes first, and scrolling
// to the origin then constrains the bounds against its frame.
void ClipView::setDocumentView(const std::shared_ptr<View>& view)
{
    if (auto previous = documentView())
        previous->removeFromSuperview();
    if (view)
        addSubview(view);
    scrollToPoint(CGPointMake(0, 0));
}

CGRect ClipView::documentVisibleRect() const
{
    auto document = documentView();
    if (!document)
        return bounds();
    return CGRectIntersection(bounds(), document->frame());
}

CGRect ClipView::constrainBoundsRect(CGRect rect) const
{
    auto document = documentView();
    if (!document)
        return rect;
    const CGRect area = document->frame();
    auto place = [](CGFloat origin, CGFloat length, CGFloat start, CGFloat extent) {
        // A document no longer than the view is pinned to its start; this also keeps std::clamp's
        // upper limit from falling below its lower one.
        if (length >= extent)
            return start;
        // For a document from 0 to 300 and a view 100 long, an origin of 250 becomes 200.
        return std::clamp(origin, start, start + extent - length);
    };
    rect.origin.x = place(rect.origin.x, rect.size.width, area.origin.x, area.size.width);
    rect.origin.y = place(rect.origin.y, rect.size.height, area.origin.y, area.size.height);
    return rect;
}

void ClipView::setBoundsOrigin(CGPoint origin)
{
    const CGRect current = bounds();
    setBounds(CGRectMake(origin.x, origin.y, current.size.width, current.size.height));
}

void ClipView::scrollToPoint(CGPoint point)
{
    setBounds(constrainBoundsRect(CGRectMake(point.x, point.y, bounds().size.width, bounds().size.height)));
}

} // namespace platform::appkit

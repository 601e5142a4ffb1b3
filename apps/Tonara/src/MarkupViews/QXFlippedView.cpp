// QXFlippedView: children loaded and stretched to the bounds.
#include "QXFlippedView.h"

QXFlippedView::QXFlippedView(CGRect frame)
    : QXView(frame)
{
    setFlipped(true);
}

platform::Result<void> QXFlippedView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base's part loads the markup children already; loading them again would add them twice.
    auto taken = QXView::vlSetInfo(info);
    if (!taken)
        return taken;
    setWantsLayer(false);
    setClipsToBounds(false);
    fillSubviewsToBounds();
    return {};
}

void QXFlippedView::viewFrameDidChange(CGRect oldFrame)
{
    QXView::viewFrameDidChange(oldFrame);
    setClipsToBounds(false);
    fillSubviewsToBounds();
}

void QXFlippedView::fillSubviewsToBounds()
{
    const CGRect area = bounds();
    if (area.size.width < 1 || area.size.height < 1)
        return;
    for (const auto& subview : subviews()) {
        if (!CGRectEqualToRect(subview->frame(), area))
            subview->setFrame(area);
    }
}

// platform::appkit::SplitView: the panes' shares of the room, and the dividers drawn between them.
#include "platform/AppKit/SplitView.h"

#include <algorithm>

#include "platform/CoreGraphics/DrawingContext.h"

namespace platform::appkit {

SplitView::SplitView(CGRect frame) : View(frame)
{
    // The origin is the top left, so in a stacked split the growing offset in adjustSubviews()
    // puts the first pane at the top.
    setFlipped(true);
}

CGFloat SplitView::dividerThickness() const
{
    switch (m_dividerStyle) {
    case DividerStyle::Thin:
        return 1;
    case DividerStyle::PaneSplitter:
        return 10;
    case DividerStyle::Thick:
        break;
    }
    return 9;
}

// Each pane's current length serves as its weight. With a width of 700, thin dividers and panes
// 100 and 300 wide, the room is 699, so the panes become 174.75 and 524.25 wide and the second
// starts at 175.75.
void SplitView::adjustSubviews()
{
    const auto panes = subviews();
    if (!panes.empty()) {
        const CGSize size = bounds().size;
        const CGFloat along = m_vertical ? size.width : size.height;
        const CGFloat across = m_vertical ? size.height : size.width;
        // Bounds too short for the dividers leave zero room rather than negative lengths.
        const CGFloat room = std::max<CGFloat>(0, along - dividerThickness() * CGFloat(panes.size() - 1));
        CGFloat total = 0;
        for (const auto& pane : panes)
            total += m_vertical ? pane->frame().size.width : pane->frame().size.height;
        CGFloat offset = 0;
        for (const auto& pane : panes) {
            const CGFloat own = m_vertical ? pane->frame().size.width : pane->frame().size.height;
            const CGFloat length = total > 0 ? room * own / total : room / CGFloat(panes.size());
            pane->setFrame(m_vertical ? CGRectMake(offset, 0, length, across) : CGRectMake(0, offset, across, length));
            offset += length + dividerThickness();
        }
    }
}

void SplitView::drawDividerInRect(graphics::DrawingContext& context, CGRect rect) const
{
    context.setFillColor(graphics::Color::sRGB(0, 0, 0, 0.12));
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}

void SplitView::drawRect(graphics::DrawingContext& context, CGRect) const
{
    const auto& panes = subviews();
    const CGSize size = bounds().size;
    // Written as index + 1 because size() - 1 would wrap around when there are no panes. Each
    // divider starts at its pane's far edge, in the gap adjustSubviews() left there.
    for (size_t index = 0; index + 1 < panes.size(); ++index) {
        const CGRect pane = panes[index]->frame();
        drawDividerInRect(context, m_vertical ? CGRectMake(CGRectGetMaxX(pane), 0, dividerThickness(), size.height)
                                              : CGRectMake(0, CGRectGetMaxY(pane), size.width, dividerThickness()));
    }
}

void SplitView::viewFrameDidChange(CGRect oldFrame)
{
    View::viewFrameDidChange(oldFrame);
    // A mere move keeps the panes as they are and tells the delegate nothing. After a resize the
    // delegate is called last, so it reads the new frames.
    if (oldFrame.size.width == frame().size.width && oldFrame.size.height == frame().size.height)
        return;
    adjustSubviews();
    if (auto told = delegate())
        told->splitViewDidResizeSubviews(*this);
}

} // namespace platform::appkit

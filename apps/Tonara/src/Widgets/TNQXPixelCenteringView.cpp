// TNQXPixelCenteringView: measuring each child, centring it, and snapping its origin to the window's pixels.
#include "TNQXPixelCenteringView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/Window.h"

#include "QXInfo.h"

// Places children one over another, each centred by itself, and keeps them on whole pixels when
// the scale changes. Markup turns the layout node custom, layoutChildren then measures each child
// and passes the size through centredFrame, and the two content methods report the largest child
// by the same measuring. placedNode decides for all of them which children count.
platform::Result<void> TNQXPixelCenteringView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    if (const auto& node = vlFlexLayout())
        node->setCustom(true);
    // Rounding up can push a child past the edge: 19.6 high in 20 at scale 1 starts at 0.2, moves
    // to 1 and ends at 20.6. Clipping would shave that off.
    setClipsToBounds(false);
    m_favorsBottom = info && info->boolForKey("tnPixelCenterFavorsBottom", false);
    return {};
}

QXFlexLayout* TNQXPixelCenteringView::placedNode(platform::appkit::View& child)
{
    auto* view = dynamic_cast<QXView*>(&child);
    if (!view || view->isHidden())
        return nullptr;
    QXFlexLayout* node = view->vlFlexLayout().get();
    return node && !node->isHidden() ? node : nullptr;
}

CGRect TNQXPixelCenteringView::centredFrame(CGSize measured, CGRect rect, double scale, bool favorsBottom)
{
    // The inner max keeps the upper limit at 0 or more, since clamp needs its limits in order even
    // for a rectangle of negative width.
    const double w = std::clamp(measured.width, 0.0, std::max(0.0, rect.size.width));
    const double h = std::clamp(measured.height, 0.0, std::max(0.0, rect.size.height));
    const double x = std::floor((CGRectGetMidX(rect) - w / 2) * scale) / scale;
    // For a height of 9.5 in a rectangle from 0 to 21 at scale 2, this is (10.5 - 4.75) * 2 =
    // 11.5; flooring gives y = 5.5, ceiling gives 6.
    const double deviceY = (CGRectGetMidY(rect) - h / 2) * scale;
    const double y = (favorsBottom ? std::ceil(deviceY) : std::floor(deviceY)) / scale;
    return CGRectMake(x, y, w, h);
}

void TNQXPixelCenteringView::layoutChildren(
    const std::vector<std::shared_ptr<platform::appkit::View>>& children, CGRect rect, bool animated)
{
    const auto inWindow = window();
    const double scale = inWindow ? inWindow->backingScaleFactor() : 1;
    for (const auto& child : children) {
        QXFlexLayout* node = child ? placedNode(*child) : nullptr;
        if (!node)
            continue;
        const CGRect frame = centredFrame(node->measure(rect.size), rect, scale, m_favorsBottom);
        // The flag concerns the next layout, so it has to be set before layoutInBounds.
        if (animated)
            node->setAnimateNextLayout(true);
        node->layoutInBounds(frame);
    }
}

void TNQXPixelCenteringView::viewDidChangeBackingProperties()
{
    QXDrawView::viewDidChangeBackingProperties();
    // The children's origins were snapped to the old scale's pixels.
    const auto& node = vlFlexLayout();
    if (!node)
        return;
    node->forceMarkNeedsLayout();
    // A hosting view runs a whole layout; one placed by a parent is laid out again in the frame it
    // has; one not yet placed just stays marked.
    if (vlHostView())
        vlTriggerLayout();
    else if (vlWasPlaced())
        node->layoutInBounds(node->frame());
}

// Children overlap, so the widest one decides and widths are not summed. With no placed child the
// result is 0.
double TNQXPixelCenteringView::contentWidthForHeight(double height)
{
    double widest = 0;
    for (const auto& child : subviews())
        if (QXFlexLayout* node = placedNode(*child))
            widest = std::max(widest, node->measure(CGSizeMake(QXFlexLayout::kOpen, height)).width);
    return widest;
}

double TNQXPixelCenteringView::contentHeightForWidth(double width)
{
    double tallest = 0;
    for (const auto& child : subviews())
        if (QXFlexLayout* node = placedNode(*child))
            tallest = std::max(tallest, node->measure(CGSizeMake(width, QXFlexLayout::kOpen)).height);
    return tallest;
}

void TNQXRegisterPixelCenteringView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXPixelCenteringView", [] { return std::make_shared<TNQXPixelCenteringView>(); });
    });
}

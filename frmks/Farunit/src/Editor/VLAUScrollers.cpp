// VLAUScrollers: the overlay scroll view's settings and tiling, and the generic editor's scroll view.
#include "VLAUScrollers.h"

#include <algorithm>

using platform::appkit::ScrollView;

VLAUOverlayScrollView::VLAUOverlayScrollView(CGRect frame) : ScrollView(frame) { }

std::shared_ptr<VLAUOverlayScrollView> VLAUOverlayScrollView::create(CGRect frame)
{
    // The constructor only passes the frame on, so the content view and the overlay settings are
    // put in here, once the object has its shared owner.
    auto scroll = std::make_shared<VLAUOverlayScrollView>(frame);
    scroll->installContentView();
    scroll->setUpOverlayScrolling();
    return scroll;
}

void VLAUOverlayScrollView::setUpOverlayScrolling()
{
    setDrawsBackground(false);
    setVerticalScroller(std::make_shared<VLAUOverlayScroller>());
    setHorizontalScroller(std::make_shared<VLAUOverlayScroller>());
    setAutohidesScrollers(true);
    setScrollerStyle(platform::appkit::ScrollerStyle::Overlay);
    setUsesPredominantAxisScrolling(false);
    setHorizontalScrollElasticity(Elasticity::None);
    setVerticalScrollElasticity(Elasticity::None);
}

// The base class lays the bars out at full length first, and each bar is then shortened from that
// fresh frame. Skipping the base call would take the inset off an already shortened bar at every
// pass. A 100-point bar gives up 25 points at each end and keeps 50; a 400-point bar gives up the
// capped 44 and keeps 312.
void VLAUOverlayScrollView::tile()
{
    ScrollView::tile();
    auto endInset = [](CGFloat length) { return std::min(length / 4, kMaximumEndInset); };
    if (const auto& bar = verticalScroller()) {
        CGRect frame = bar->frame();
        const CGFloat inset = endInset(frame.size.height);
        bar->setFrame(CGRectMake(frame.origin.x, frame.origin.y + inset, frame.size.width, frame.size.height - 2 * inset));
    }
    if (const auto& bar = horizontalScroller()) {
        CGRect frame = bar->frame();
        const CGFloat inset = endInset(frame.size.width);
        bar->setFrame(CGRectMake(frame.origin.x + inset, frame.origin.y, frame.size.width - 2 * inset, frame.size.height));
    }
}

std::shared_ptr<VLAUGenericScroller> VLAUGenericScroller::create(CGRect frame)
{
    auto scroll = std::make_shared<VLAUGenericScroller>(frame);
    scroll->installContentView();
    return scroll;
}

bool VLAUGenericScroller::hasScrollableContent() const
{
    // The half point absorbs rounding: a 300.4-point document in a 300-point opening does not
    // scroll, a 301-point one does. Without a document there is nothing to scroll.
    auto document = documentView();
    return document && document->frame().size.height > contentView()->bounds().size.height + 0.5;
}

void VLAUGenericScroller::scrollWheel(const platform::appkit::Event& event)
{
    if (hasScrollableContent())
        ScrollView::scrollWheel(event);
}

// platform::appkit::ScrollView: tiling the clip view and scrollers, and scrolling by events.
#include "platform/AppKit/ScrollView.h"

#include <algorithm>

#include "platform/AppKit/Window.h"

namespace platform::appkit {

// The clip view is only made here. installContentView() adds it as a subview, once create() holds
// the object in a shared_ptr.
ScrollView::ScrollView(CGRect frame) : View(frame), m_clip(ClipView::create(CGRectMake(0, 0, frame.size.width, frame.size.height)))
{
}

std::shared_ptr<ScrollView> ScrollView::create(CGRect frame)
{
    auto scroll = std::make_shared<ScrollView>(frame);
    scroll->installContentView();
    return scroll;
}

void ScrollView::installContentView()
{
    addSubview(m_clip);
    tile();
}

void ScrollView::setContentView(std::shared_ptr<ClipView> clip)
{
    if (!clip || clip == m_clip)
        return;
    auto document = m_clip->documentView();
    // False when the clip view has not been added yet; then the new one is only stored, and
    // installContentView() adds it later.
    const bool installed = m_clip->superview().get() == this;
    // The document leaves the old clip view before the new one takes it, so it is never claimed by
    // both.
    if (document)
        document->removeFromSuperview();
    if (installed) {
        m_clip->removeFromSuperview();
        addSubview(clip, WindowOrderingMode::Below, nullptr);   // Under the scrollers, as the one it replaces.
    }
    m_clip = std::move(clip);
    if (document)
        m_clip->setDocumentView(document);
    if (installed)
        tile();
}

void ScrollView::setVerticalScroller(std::shared_ptr<Scroller> scroller)
{
    // The old bar goes first, so passing the scroller already in place removes it and adds it
    // again. Tiling afterwards gives the clip view the room a removed bar took.
    if (m_vertical)
        m_vertical->removeFromSuperview();
    m_vertical = std::move(scroller);
    if (m_vertical)
        addSubview(m_vertical);
    tile();
}

void ScrollView::setHorizontalScroller(std::shared_ptr<Scroller> scroller)
{
    if (m_horizontal)
        m_horizontal->removeFromSuperview();
    m_horizontal = std::move(scroller);
    if (m_horizontal)
        addSubview(m_horizontal);
    tile();
}

void ScrollView::setDocumentView(const std::shared_ptr<View>& view)
{
    m_clip->setDocumentView(view);
    // Another document can have another size, which changes the knob's proportion and position
    // even when the clip view has not moved.
    reflectScrolledClipView();
}

void ScrollView::setHasVerticalScroller(bool has)
{
    // Besides saving a needless layout, this keeps an existing scroller when asked for one again,
    // and lets the removal branch rely on m_vertical being set.
    if (has == hasVerticalScroller())
        return;
    if (has) {
        m_vertical = Scroller::create();
        addSubview(m_vertical);
    } else {
        m_vertical->removeFromSuperview();
        m_vertical.reset();
    }
    tile();
}

void ScrollView::setHasHorizontalScroller(bool has)
{
    if (has == hasHorizontalScroller())
        return;
    if (has) {
        m_horizontal = Scroller::create();
        addSubview(m_horizontal);
    } else {
        m_horizontal->removeFromSuperview();
        m_horizontal.reset();
    }
    tile();
}

runtime::HookSlot<void(ScrollView&, std::optional<ScrollerStyle>)>& ScrollView::setScrollerStyleHook()
{
    // Allocated once and never destroyed, so the reference stays valid for as long as the process
    // runs. Tiling follows the store because the style decides how much room the clip view gets.
    static auto* slot = new runtime::HookSlot<void(ScrollView&, std::optional<ScrollerStyle>)>(
        "setScrollerStyle:", [](ScrollView& view, std::optional<ScrollerStyle> style) {
            view.m_style = style;
            view.tile();
        });
    return *slot;
}

runtime::HookSlot<void(ScrollView&)>& ScrollView::flashScrollersHook()
{
    static auto* slot = new runtime::HookSlot<void(ScrollView&)>("flashScrollers", [](ScrollView& view) { ++view.m_flashCount; });
    return *slot;
}

runtime::HookSlot<void(ScrollView&, const Event&)>& ScrollView::scrollWheelHook()
{
    static auto* slot = new runtime::HookSlot<void(ScrollView&, const Event&)>(
        "scrollWheel:", [](ScrollView& view, const Event& event) { view.platformScrollWheel(event); });
    return *slot;
}

// Takes a 200 by 100 frame with both bars: in legacy style the clip view is 185 by 85 at (0, 15),
// the vertical bar 15 by 85 at (185, 15) and the horizontal one 185 by 15 at the origin. In
// overlay style the clip view fills the frame and the bars lie over its edges.
void ScrollView::tile()
{
    const CGSize size = frame().size;
    const ScrollerStyle style = scrollerStyle();
    // `room` is what the clip view gives up, zero for overlay bars; `bar` is how thick the bars
    // themselves are in either style.
    const CGFloat room = Scroller::scrollerWidth(style);
    const CGFloat bar = Scroller::kLegacyWidth;
    const CGFloat right = m_vertical ? room : 0, bottom = m_horizontal ? room : 0;
    const CGRect clip = CGRectMake(0, bottom, std::max<CGFloat>(0, size.width - right), std::max<CGFloat>(0, size.height - bottom));
    // Read before the frame changes, so that the scroll position can be given back to the resized
    // clip view.
    const CGPoint scrolled = m_clip->bounds().origin;
    m_clip->setFrame(clip);
    m_clip->scrollToPoint(scrolled);
    if (m_vertical) {
        m_vertical->setScrollerStyle(style);
        m_vertical->setFrame(CGRectMake(size.width - bar, bottom, bar, clip.size.height));
    }
    if (m_horizontal) {
        m_horizontal->setScrollerStyle(style);
        m_horizontal->setFrame(CGRectMake(0, 0, clip.size.width, bar));
    }
    reflectScrolledClipView();
}

void ScrollView::reflectScrolledClipView()
{
    auto document = documentView();
    const CGRect visible = m_clip->bounds();
    // Without a document the visible area stands in for it, which leaves no travel and a knob that
    // fills the slot.
    const CGRect area = document ? document->frame() : visible;
    auto reflect = [](Scroller* scroller, CGFloat origin, CGFloat length, CGFloat start, CGFloat extent, bool fromFarEnd) {
        if (!scroller)
            return;
        // For a document 1000 high shown 100 at a time, travel is 900 and the proportion 0.1. In
        // an unflipped clip view, origin 900 gives along 1 and so value 0, the document's top;
        // origin 0 gives value 1.
        const CGFloat travel = extent - length;
        // A document no longer than the view has no travel, and dividing by it is avoided. Its
        // proportion may exceed 1, which Scroller's own setter clamps.
        const double along = travel > 0 ? (origin - start) / travel : 0;
        scroller->setKnobProportion(extent > 0 ? length / extent : 1);
        scroller->setDoubleValue(fromFarEnd ? 1 - along : along);
    };
    // A vertical value counts from the document's top, which an unflipped clip has at its far end.
    reflect(m_vertical.get(), visible.origin.y, visible.size.height, area.origin.y, area.size.height, !m_clip->isFlipped());
    reflect(m_horizontal.get(), visible.origin.x, visible.size.width, area.origin.x, area.size.width, false);
}

void ScrollView::platformScrollWheel(const Event& event)
{
    const CGFloat scale = event.hasPreciseScrollingDeltas ? 1 : kLineScroll;
    const CGPoint origin = m_clip->bounds().origin;
    // Scrolling down (a negative delta) moves further into the document.
    const CGFloat dy = m_clip->isFlipped() ? -event.scrollingDeltaY : event.scrollingDeltaY;
    // Three lines down without precise deltas (-3) move a flipped clip view's origin by +30 and an
    // unflipped one's by -30, as y grows the other way there. The horizontal delta is subtracted
    // in both cases.
    m_clip->scrollToPoint(CGPointMake(origin.x - event.scrollingDeltaX * scale, origin.y + dy * scale));
    // Called directly, since scrolling changes no layout and needs no tile().
    reflectScrolledClipView();
}

} // namespace platform::appkit

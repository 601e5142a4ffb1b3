// TNQXMarkupPopoverWindow: resizing by the window's edges along the content's axes, with resize areas that reach
// into the transparent margin, live resizes the content may adjust, tiling and zooms reported to the content, and
// editors' own resize drags.
#include "TNQXMarkupPopoverWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "frmks/Farunit/src/Client/VLAUEditorMessages.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Observation/NotificationCenter.h"

#include "TNApplicationWindowServices.h"

using platform::appkit::Event;
using platform::appkit::Screen;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Thickness, in points, of the strips that can be grabbed outside the window's edges. Touch gets a
// wider strip than the pointer.
constexpr CGFloat kExteriorResizeThickness = 8;
constexpr CGFloat kExteriorTouchResizeThickness = 14;
// How far into the body the resize handle reaches beyond the transparent margin.
constexpr CGFloat kInteriorResizeBodyReach = 6;
// Sizes no more than half a point apart count as equal, so rounding alone does not cause another
// frame change or another call to the content.
constexpr CGFloat kSizeTolerance = 0.5;

// Record positions: a pair per edge (thickness, then its corner's), right, top, left, bottom.
enum ResizeEdge : size_t { kRightEdge = 0, kTopEdge = 2, kLeftEdge = 4, kBottomEdge = 6 };

// Reads the key as it is at the moment of the call, not as it was when an event was made. Pressing
// or releasing Option in the middle of a drag therefore switches between the centred and the
// one-sided limit at the next step.
bool optionHeld()
{
    return (Event::modifierFlagsNow() & platform::appkit::kEventModifierFlagOption) != 0;
}

// The part of the screen a popover may take: the visible frame, below the menu bar.
CGRect visibleFrameBelowMenuBar(const Screen& screen)
{
    CGRect visible = screen.visibleFrame();
    const CGFloat menuBarBottom = screen.menuBarBottomY();
    // The frame is only ever cut, never extended. With a visible frame from y 0 to 900 and a menu
    // bar ending at 875, the height becomes 875. The clamp to zero covers a menu bar bottom that
    // lies under the frame's origin.
    if (menuBarBottom < CGRectGetMaxY(visible))
        visible.size.height = std::max<CGFloat>(0, menuBarBottom - visible.origin.y);
    return visible;
}

bool differsBeyondTolerance(CGSize a, CGSize b)
{
    return std::abs(a.width - b.width) > kSizeTolerance || std::abs(a.height - b.height) > kSizeTolerance;
}

// The popover window that shows `object` among its views; none when it is no view of a popover.
std::shared_ptr<TNQXMarkupPopoverWindow> popoverShowing(const void* object)
{
    // Searches each popover's view tree from its content view with an explicit stack. The object
    // is compared by address and never dereferenced, so a pointer to something that is not a view
    // simply finds nothing.
    for (const auto& window : platform::appkit::applicationWindows()) {
        auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window);
        if (!popover || !popover->contentView())
            continue;
        std::vector<const View*> pending {popover->contentView().get()};
        while (!pending.empty()) {
            const View* view = pending.back();
            pending.pop_back();
            if (view == object)
                return popover;
            for (const auto& subview : view->subviews())
                pending.push_back(subview.get());
        }
    }
    return nullptr;
}

} // namespace

// Brings the resizable style bit in line with the content's axes, and touches the style mask only
// when the bit really changes.
void TNQXMarkupPopoverWindow::updateResizable()
{
    const bool resizable = !contentResizeAxes().isEmpty();
    if (bool(styleMask() & platform::appkit::kWindowStyleMaskResizable) != resizable) {
        const auto flag = platform::appkit::kWindowStyleMaskResizable;
        setStyleMask(resizable ? (styleMask() | flag) : (styleMask() & ~flag));
    }
    // Runs even when the style bit stayed the same: going from one axis to both changes the
    // exterior strips but not the bit.
    if (auto& note = noteExteriorResizeMarginsMayHaveChangedHook(); !note.isMissing())
        note(*this);
}

void TNQXMarkupPopoverWindow::getExteriorResizeEdgeThicknesses(ResizeThicknesses& record, bool forTouch) const
{
    // The corner positions keep this zero, because only the four edges are filled in below. With a
    // pointer margin of 10, a right margin of 4 gives a strip of 8, while a right margin of 10
    // gives none.
    record.fill(0);
    const QXMarkupAxis axes = contentResizeAxes();
    const QXEdgeInsets& m = tnMargins();
    const CGFloat pointer = tnPointerMargin();
    const CGFloat t = forTouch ? kExteriorTouchResizeThickness : kExteriorResizeThickness;
    // A side whose margin holds the pointer has nothing of the window's outside it to grab.
    record[kRightEdge] = axes.selectsX() && m.right < pointer ? t : 0;
    record[kLeftEdge] = axes.selectsX() && m.left < pointer ? t : 0;
    record[kTopEdge] = axes.selectsY() && m.top < pointer ? t : 0;
    record[kBottomEdge] = axes.selectsY() && m.bottom < pointer ? t : 0;
}

void TNQXMarkupPopoverWindow::getResizeEdgeAndCornerThicknesses(ResizeThicknesses& record, bool forTouch) const
{
    // Without the hook the record goes back exactly as the caller passed it; not even the base
    // fills it in.
    if (resizeEdgeAndCornerThicknessesHook().isMissing())
        return;
    // The base must fill the record first, since the steps below narrow or widen its values. With
    // no axis at all, its values stay as they are.
    Window::getResizeEdgeAndCornerThicknesses(record, forTouch);
    const QXMarkupAxis axes = contentResizeAxes();
    if (!axes.isEmpty() && axes != QXMarkupAxis::both) {
        // One axis: the other's edges and every corner would resize along it too.
        const bool x = axes.selectsX();
        for (size_t edge : {kRightEdge, kLeftEdge})
            record[edge] = x ? record[edge] : 0;
        for (size_t edge : {kTopEdge, kBottomEdge})
            record[edge] = x ? 0 : record[edge];
        // Corners sit at the odd positions, right after their edges. When both axes are allowed
        // this block is skipped and the base's corners remain.
        for (size_t corner = 1; corner < record.size(); corner += 2)
            record[corner] = 0;
    }
    if (forTouch)
        return;
    // The transparent margin and the body's first points are the handle.
    const QXEdgeInsets& m = tnMargins();
    if (axes.selectsX()) {
        // The larger value wins, so an edge never gets thinner than the base made it. A right
        // margin of 20 gives at least 26: the whole margin plus 6 points of the body.
        record[kRightEdge] = std::max<CGFloat>(record[kRightEdge], m.right + kInteriorResizeBodyReach);
        record[kLeftEdge] = std::max<CGFloat>(record[kLeftEdge], m.left + kInteriorResizeBodyReach);
    }
    if (axes.selectsY()) {
        record[kTopEdge] = std::max<CGFloat>(record[kTopEdge], m.top + kInteriorResizeBodyReach);
        record[kBottomEdge] = std::max<CGFloat>(record[kBottomEdge], m.bottom + kInteriorResizeBodyReach);
    }
}

// Fixes the start size, the dragged edges and the limits for one drag. When the content has no
// resize axis nothing is recorded, and windowWillResize then treats the size as imposed from
// outside.
void TNQXMarkupPopoverWindow::windowWillStartLiveResize()
{
    if (contentResizeAxes().isEmpty())
        return;
    const CGRect f = frame();
    std::shared_ptr<Screen> fallback = screen();
    if (!fallback)
        fallback = Screen::mainScreen();
    const auto best = bestScreen(f, fallback);
    // With no screen to measure against, the window's own frame serves as the available area,
    // which makes every limit the current size, so the popover cannot grow.
    const CGRect v = best ? visibleFrameBelowMenuBar(*best) : f;

    const CGPoint mouse = Event::mouseLocation();
    ContentResize resize;
    // The dragged edges are inferred from which side the mouse is nearer to. At exactly equal
    // distances the left edge and the top edge are chosen.
    resize.fromLeft = std::abs(mouse.x - CGRectGetMinX(f)) <= std::abs(mouse.x - CGRectGetMaxX(f));
    resize.fromBottom = std::abs(mouse.y - CGRectGetMaxY(f)) > std::abs(mouse.y - CGRectGetMinY(f));
    // Growing away from the dragged edges reaches the screen's far side; about the centre, twice the nearer side.
    const CGFloat largestWidth = resize.fromLeft ? CGRectGetMaxX(f) - CGRectGetMinX(v) : CGRectGetMaxX(v) - CGRectGetMinX(f);
    const CGFloat largestHeight = resize.fromBottom ? CGRectGetMaxY(f) - CGRectGetMinY(v) : CGRectGetMaxY(v) - CGRectGetMinY(f);
    // Take a frame from x 300 to 700 on a screen from 0 to 1440: dragged from the left it may
    // reach 700 wide, from the right 1140. The maximum with the current size keeps a window that
    // already hangs off the screen from being shrunk by the limit.
    resize.largestSize = CGSizeMake(std::max(f.size.width, largestWidth), std::max(f.size.height, largestHeight));
    // Same frame, centre 500: the nearer side is 500 away and the farther 940, so the centred
    // limit is 1000.
    const CGFloat centredWidth = std::floor(2 * std::min(CGRectGetMaxX(v) - CGRectGetMidX(f), CGRectGetMidX(f) - CGRectGetMinX(v)));
    const CGFloat centredHeight = std::floor(2 * std::min(CGRectGetMaxY(v) - CGRectGetMidY(f), CGRectGetMidY(f) - CGRectGetMinY(v)));
    resize.centredLargestSize = CGSizeMake(std::max(f.size.width, centredWidth), std::max(f.size.height, centredHeight));
    resize.startSize = f.size;
    resize.requestedSize = f.size;
    m_contentResize = resize;
}

// Answers with the size the window may take. During a content resize the content has a say through
// its handler; otherwise the proposal comes from tiling or a zoom, and the content is told
// afterwards.
CGSize TNQXMarkupPopoverWindow::windowWillResize(CGSize proposed)
{
    const CGSize current = frame().size;
    if (m_contentResize) {
        ContentResize& resize = *m_contentResize;
        const auto event = platform::appkit::Application::shared().currentEvent();
        CGSize asked = proposed;
        // A resize that no drag made changes the last request rather than the frame the content may not have taken.
        if (!event || event->type != platform::appkit::EventType::LeftMouseDragged) {
            // If 420 was requested but the content took 400, the frame is 400. A proposal of 410
            // made without a drag then means 10 more than the request, and becomes 430.
            asked.width += resize.requestedSize.width - current.width;
            asked.height += resize.requestedSize.height - current.height;
        }
        const CGSize limit = optionHeld() ? resize.centredLargestSize : resize.largestSize;
        const QXMarkupAxis axes = contentResizeAxes();
        // An axis the content does not allow stays at its size from the start of the drag,
        // whatever was proposed.
        const CGFloat w = axes.selectsX() ? std::round(std::min(limit.width, asked.width)) : resize.startSize.width;
        const CGFloat h = axes.selectsY() ? std::round(std::min(limit.height, asked.height)) : resize.startSize.height;
        // Stored before the handler answers, because the correction above needs what was asked
        // for, not what was granted.
        resize.requestedSize = CGSizeMake(w, h);
        if (!m_contentResizeHandler)
            return resize.requestedSize;
        // The handler gets the change since the start of the drag, not since the last step, and
        // returns the change it accepts. From a start of 400, a request of 450 passes 50; an
        // answer of 30 makes the window 430. The answer is capped by the limit but not filtered by
        // axis.
        const CGSize taken = m_contentResizeHandler(CGSizeMake(w - resize.startSize.width, h - resize.startSize.height));
        return CGSizeMake(std::min(limit.width, std::round(resize.startSize.width + taken.width)),
            std::min(limit.height, std::round(resize.startSize.height + taken.height)));
    }

    // Imposed from outside a drag: tiling or a zoom.
    if (m_contentZoomsAfterTile)
        m_tileRequestedFrameSize = proposed;
    // Only the first step of a tile or zoom records the start size, so later steps still measure
    // their change from where it began.
    if (!m_tileStartFrameSize) {
        m_tileStartFrameSize = current;
        // If no live resize is running by the next turn of the main queue, the change was a single
        // step and the follow ends here. Otherwise windowDidEndLiveResize ends it.
        platform::dispatch::Queue::main()->async(
            [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this()))] {
                auto window = weak.lock();
                if (window && !window->inLiveResize())
                    window->endTileFollow();
            });
    }
    // An axis outside the tile axes keeps its current size. The full proposal remembered above
    // lets endTileFollow offer the rest as a zoom.
    return CGSizeMake(m_tileResizeAxes.selectsX() ? proposed.width : current.width,
        m_tileResizeAxes.selectsY() ? proposed.height : current.height);
}

// Lets the content set the window's size during a drag. The delta counts from the drag's start
// size, so repeating the same delta leaves the window where it is.
void TNQXMarkupPopoverWindow::resizeForContentDelta(CGSize delta)
{
    if (!inLiveResize() || !m_contentResize)
        return;
    const ContentResize& resize = *m_contentResize;
    const bool centred = optionHeld();
    const CGSize limit = centred ? resize.centredLargestSize : resize.largestSize;
    const CGRect f = frame();
    const QXMarkupAxis axes = contentResizeAxes();
    const CGFloat w = axes.selectsX() ? std::min(limit.width, std::round(resize.startSize.width + delta.width)) : f.size.width;
    const CGFloat h = axes.selectsY() ? std::min(limit.height, std::round(resize.startSize.height + delta.height)) : f.size.height;
    if (!differsBeyondTolerance(CGSizeMake(w, h), f.size))
        return;
    CGPoint origin;
    if (centred) {
        origin = CGPointMake(std::round(CGRectGetMidX(f) - w / 2), std::round(CGRectGetMidY(f) - h / 2));
    } else {
        // The edges opposite the dragged ones stay.
        origin.x = resize.fromLeft ? CGRectGetMaxX(f) - w : CGRectGetMinX(f);
        // With the right edge at 700, a drag from the left to a width of 450 puts the origin at
        // 250, and the right edge does not move.
        origin.y = resize.fromBottom ? CGRectGetMaxY(f) - h : CGRectGetMinY(f);
    }
    setFrame(CGRectMake(origin.x, origin.y, w, h), true);
}

void TNQXMarkupPopoverWindow::windowDidResize()
{
    if (!inLiveResize())
        return;
    tnFollowFrameWithShape();
    if (m_tileStartFrameSize && m_contentFollowsTileFrame) {
        const CGSize size = frame().size;
        m_contentFollowsTileFrame(CGSizeMake(size.width - m_tileStartFrameSize->width, size.height - m_tileStartFrameSize->height));
    }
}

void TNQXMarkupPopoverWindow::endTileFollow()
{
    if (!m_tileStartFrameSize)
        return;
    // The state is cleared before any callback runs, so a second call, or one made from within a
    // callback, finds nothing left to end.
    const CGSize start = *std::exchange(m_tileStartFrameSize, std::nullopt);
    const CGRect f = frame();
    if (m_contentFollowsTileFrame) {
        if (differsBeyondTolerance(f.size, start))
            m_contentFollowsTileFrame(CGSizeMake(f.size.width - start.width, f.size.height - start.height));
        // The empty value marks the end of the follow, and is sent even when the size did not
        // change.
        m_contentFollowsTileFrame(std::nullopt);
    }
    if (!m_tileRequestedFrameSize)
        return;
    const CGSize requested = *std::exchange(m_tileRequestedFrameSize, std::nullopt);
    // The requested size is centred on the frame the tile left: a middle of 500 and a width of 800
    // give an origin of 100. It is offered only when the window did not already reach that size.
    const CGRect zoomed = CGRectMake(std::round(CGRectGetMidX(f) - requested.width / 2),
        std::round(CGRectGetMidY(f) - requested.height / 2), requested.width, requested.height);
    if (differsBeyondTolerance(zoomed.size, f.size) && m_contentZoomsAfterTile)
        m_contentZoomsAfterTile(zoomed);
}

void TNQXMarkupPopoverWindow::windowDidEndLiveResize()
{
    QXMarkupPopoverWindow::windowDidEndLiveResize();
    // Comes before the check below, because a tile can run as a live resize without any content
    // resize having been recorded.
    endTileFollow();
    if (!m_contentResize)
        return;
    m_contentResize.reset();
    // Left to the next turn of the main queue, by which time the popover may be gone or hidden.
    // The refit comes first, because the frame target is worked out from the content's body size.
    platform::dispatch::Queue::main()->async(
        [weak = std::weak_ptr<TNQXMarkupPopoverWindow>(std::static_pointer_cast<TNQXMarkupPopoverWindow>(shared_from_this()))] {
            auto window = weak.lock();
            if (!window || !window->isShown())
                return;
            if (window->m_contentFollowsAfterResize)
                window->m_contentFollowsAfterResize();
            window->refitContent();
            // An attached popover goes back onto its target.
            if (window->hasTarget() && !window->isTornOff())
                window->setFrameTarget(window->frameForContentSize(window->contentBodySize()), true);
        });
}

bool TNQXMarkupPopoverWindow::tnEditorIsResizing() const
{
    return m_editorResizeDragging || TNApplicationWindowServices::shared().editorLiveResizeActive();
}

// One observer serves all popovers for the life of the process, so repeated calls do nothing. It
// listens to any sender and finds the popover concerned from the notification's object.
void TNQXMarkupPopoverWindow::observeEditorResizeDrags()
{
    static std::shared_ptr<platform::observation::NotificationCenter::Observer> observer;
    if (observer)
        return;
    observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        VLAUViewEditorResizeDragDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        [](const platform::observation::Notification& notification) {
            // The object is trusted only as a view found in a popover, whoever posted it.
            auto popover = popoverShowing(notification.object.get());
            if (!popover)
                return;
            const auto* dragging = notification.userInfo.find(VLAUViewEditorResizeDraggingKey);
            // A missing key or a value that is not a boolean counts as the end of the drag, so the
            // hold is released rather than kept.
            const bool now = dragging && dragging->boolean().value_or(false);
            popover->setEditorResizeDragging(now);
            if (!now)
                popover->endContentDragHold();
        });
}

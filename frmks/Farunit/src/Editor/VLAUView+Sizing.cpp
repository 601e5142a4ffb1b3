// VLAUView+Sizing: sizing the container to its editor, the editor's resizability, fitting it to the screen, the
// owner's resizes, corner drags in the unit host, the resize handle and the process-wide live-resize flag.
#include "VLAUView.h"

#include "VLAUViewTree.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Value.h"
#include "platform/System/OperatingSystemVersion.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

using platform::appkit::View;
using platform::dispatch::Queue;
using platform::foundation::Value;
using namespace std::chrono_literals;

namespace {

// Shared by every container in the process: a live resize of one window or a drag on one handle
// sets it for all, and the end of either clears it. Being atomic, it can be read from other
// threads.
std::atomic<bool> g_liveResizeActive {false};

bool atLeastMinimum(CGSize size)
{
    // Both sides have to reach the minimum; a wide but flat view does not pass.
    return size.width >= VLAUEditorMinimumSide && size.height >= VLAUEditorMinimumSide;
}

CGSize subtract(CGSize a, CGSize b)
{
    return CGSizeMake(a.width - b.width, a.height - b.height);
}

} // namespace

bool VLAUView::isLiveResizeActive()
{
    return g_liveResizeActive.load();
}

void VLAUView::setLiveResizeActive(bool active)
{
    g_liveResizeActive.store(active);
}

CGSize VLAUView::editorSize() const
{
    return m_audioUnitView ? m_audioUnitView->frame().size : CGSizeZero;
}

void VLAUView::setEditorSize(CGSize size)
{
    if (m_audioUnitView)
        m_audioUnitView->setFrameSize(size);
}

// The controller may ask for more than the general minimum but not for less, since each side is
// raised separately.
CGSize VLAUView::audioUnitViewMinimumSize() const
{
    if (auto messages = controllerMessages()) {
        const CGSize minimum = messages->audioUnitViewMinimumSize();
        return CGSizeMake(std::max(minimum.width, VLAUEditorMinimumSide), std::max(minimum.height, VLAUEditorMinimumSide));
    }
    return CGSizeMake(VLAUEditorMinimumSide, VLAUEditorMinimumSide);
}

CGSize VLAUView::audioUnitViewMaximumSize() const
{
    if (auto messages = controllerMessages())
        return messages->audioUnitViewMaximumSize();
    return CGSizeMake(DBL_MAX, DBL_MAX);
}

// The corner is for editors that change their own size, so it is refused when the container can
// already resize the editor and for the generic one. A controller decides for itself; without one
// the answer is yes.
bool VLAUView::audioUnitViewMayResizeFromCorner() const
{
    if (!m_audioUnitView || m_audioUnitViewCanResize || displayGeneric())
        return false;
    if (auto messages = controllerMessages())
        return messages->audioUnitViewResizesFromCorner();
    return true;
}

CGSize VLAUView::sizeAllowedFor(CGSize size) const
{
    const CGSize minimum = audioUnitViewMinimumSize();
    const CGSize maximum = audioUnitViewMaximumSize();
    const CGSize current = editorSize();
    // The upper limit is applied first and the lower one last, so the minimum wins if the two
    // cross. Wanting 900 between 200 and 600 gives 600; with a maximum of 100 and a minimum of 200
    // the result is 200. An axis that cannot resize keeps its current length whatever is asked.
    auto side = [](CGFloat wanted, CGFloat low, CGFloat high) { return std::max(std::min(wanted, high), low); };
    return CGSizeMake(m_canResizeHorizontally ? side(size.width, minimum.width, maximum.width) : current.width,
        m_canResizeVertically ? side(size.height, minimum.height, maximum.height) : current.height);
}

void VLAUView::resizeAudioUnitView(CGSize size)
{
    if (!m_audioUnitViewCanResize)
        return;
    // While the flag is up isLiveResizing() is true, so a screen fit reached from the size change
    // returns early. It covers only the change itself and is down again before the container
    // adjusts.
    m_isResizing = true;
    setEditorSize(sizeAllowedFor(size));
    m_isResizing = false;
    adjustToFitAudioUnitView();
}

// Does the same without raising m_isResizing, for callers that are already inside a live resize.
void VLAUView::resizeAudioUnitViewDuringLiveResize(CGSize size)
{
    if (!m_audioUnitViewCanResize)
        return;
    setEditorSize(sizeAllowedFor(size));
    adjustToFitAudioUnitView();
}

bool VLAUView::isLiveResizing() const
{
    // Any one source is enough: a handle drag, a size set from this class, a resize being played,
    // or the window's own live resize.
    return (m_resizeHandle && m_resizeHandle->isResizing()) || m_isResizing || m_isPlayingResize || inLiveResize();
}

// Makes the container follow its editor: takes the editor's size, stores it, centres the editor
// and sets the container's constraints. An editor below the minimum on either side is ignored, so
// a view that has not been laid out yet cannot collapse the container.
void VLAUView::adjustToFitAudioUnitView()
{
    if (!m_audioUnitView || !atLeastMinimum(m_audioUnitView->frame().size))
        return;
    CGSize size = m_audioUnitView->frame().size;
    if (m_audioUnitView->frame() != frame()) {
        const bool generic = displayGeneric();
        if (generic) {
            const auto& bar = m_genericScrollView->verticalScroller();
            const CGFloat scrollerWidth = bar ? platform::appkit::Scroller::scrollerWidth(bar->scrollerStyle()) : 0;
            auto document = m_genericScrollView->documentView();
            const CGSize fitting = document ? document->fittingSize() : CGSizeZero;
            // The width leaves room for the vertical bar beside the document, which is why the
            // horizontal one can go. From 300 by 200, a document of 400 by 900 with a 15-point bar
            // gives a width of 415 and a height of 900 or the maximum, whichever is less. More
            // height than that is reached by scrolling.
            size = CGSizeMake(std::max(size.width, fitting.width + scrollerWidth),
                std::min(kGenericMaximumHeight, std::max(fitting.height, size.height)));
            m_genericScrollView->setHasHorizontalScroller(false);
            m_genericScrollView->setFrameSize(size);
        } else {
            // Remembered per instance, and only for the unit's own editor; the generic editor's
            // size is worked out from its document instead.
            viewMemory().setSizeForInstanceUID(size, m_instance->uid());
        }
        m_intrinsicContentSize = size;
        if (!generic) {
            const CGRect bounds = this->bounds();
            // Rounded to whole points so that the editor is not drawn between pixels: a 301-point
            // editor in 500 points would start at 99.5 and is put at 100.
            m_audioUnitView->setFrameOrigin(CGPointMake(std::round(CGRectGetMidX(bounds) - size.width / 2),
                std::round(CGRectGetMidY(bounds) - size.height / 2)));
        }
        // The constants are set before the constraints are switched on, so no layout can happen
        // with an outdated size.
        m_widthConstraint->setConstant(size.width);
        m_heightConstraint->setConstant(size.height);
        m_widthConstraint->setActive(true);
        m_heightConstraint->setActive(true);
    }
    // Done even when the frames already match, because the scroll view and the handle have to
    // follow the size in either case.
    m_genericScrollView->setFrame(CGRectMake(bounds().origin.x, bounds().origin.y, size.width, size.height));
    placeResizeHandle();
}

// The owner's resize travels inwards here: the status line and spinner are laid out again, the
// editor takes the new bounds, and the container then adjusts to the editor. A mere move skips all
// this and only has the remote view checked.
void VLAUView::viewFrameDidChange(CGRect oldFrame)
{
    if (frame().size != oldFrame.size) {
        m_status->layoutSpinnerOnlyIfNeeded();
        if (!m_status->statusTextView()->isHidden())
            m_status->layoutStatusTextView();
        // Only a resizable editor follows, and not while the generic scroll view holds a document.
        // The minimum check keeps a container squeezed to nothing from shrinking the editor, and
        // the comparison avoids setting a size it already has.
        if (m_audioUnitViewCanResize && !m_genericScrollView->documentView() && m_audioUnitView
            && atLeastMinimum(bounds().size) && editorSize() != bounds().size)
            setEditorSize(bounds().size);
        adjustToFitAudioUnitView();
    }
    ensureFunctionalRemoteView();
}

void VLAUView::audioUnitViewFrameDidChange()
{
    // Size changes made while the remote view is being nudged are not the editor's own wish, so
    // the container must not follow them.
    if (m_isNudgingRemoteView)
        return;
    repushPreferredSizeIfReset();
    adjustToFitAudioUnitView();
    scheduleFitToScreen();
}

// Resizability and the handle.

void VLAUView::updateResizability()
{
    // For the generic editor the scroll view's constraints are examined instead of the unit's
    // view. The two axis flags may then be true while m_audioUnitViewCanResize stays false, as
    // generic editors are excluded from it. Without a view both axes are false.
    const bool generic = displayGeneric();
    std::shared_ptr<View> analysed = generic ? std::static_pointer_cast<View>(m_genericScrollView) : m_audioUnitView;
    m_canResizeVertically = analysed && VLAUHasResizableConstraintsForOrientation(*analysed, VLAULayoutOrientation::Vertical);
    m_canResizeHorizontally =
        analysed && VLAUHasResizableConstraintsForOrientation(*analysed, VLAULayoutOrientation::Horizontal);
    m_audioUnitViewCanResize = (m_canResizeHorizontally || m_canResizeVertically) && !isGeneric();
    updateResizeHandle();
    // Posted last, so observers see the new flags and the handle already updated. It is sent on
    // every call, even if nothing changed.
    platform::observation::NotificationCenter::defaultCenter().post(VLAUViewResizabilityDidChangeNotification, shared_from_this());
}

// A controller's answer is final. Without one, some axis must be resizable and also have layout
// constraints; being resizable without constraints to show for it is not enough for a handle.
bool VLAUView::resizabilityIsKnown() const
{
    if (auto messages = controllerMessages())
        return messages->audioUnitViewHasSizingPolicy();
    if (!m_audioUnitView)
        return false;
    return (m_canResizeHorizontally && VLAUHasLayoutConstraintsForOrientation(*m_audioUnitView, VLAULayoutOrientation::Horizontal))
        || (m_canResizeVertically && VLAUHasLayoutConstraintsForOrientation(*m_audioUnitView, VLAULayoutOrientation::Vertical));
}

void VLAUView::setInstallResizeHandles(bool install)
{
    if (install == m_installResizeHandles)
        return;
    m_installResizeHandles = install;
    updateResizeHandle();
}

void VLAUView::updateResizeHandle()
{
    // All four conditions must hold. As soon as one fails the handle is removed and released, and
    // a later call makes a new one.
    const bool shown = m_installResizeHandles && m_audioUnitViewCanResize && m_audioUnitView && resizabilityIsKnown();
    if (!shown) {
        if (m_resizeHandle) {
            m_resizeHandle->removeFromSuperview();
            m_resizeHandle.reset();
        }
        return;
    }
    if (!m_resizeHandle) {
        m_resizeHandle = std::make_shared<VLAUViewResizeHandle>(
            CGRectMake(0, 0, VLAUViewResizeHandle::kSide, VLAUViewResizeHandle::kSide));
        // The container owns the handle, while the handle locks its delegate only for the length
        // of a call, so the two do not keep each other alive.
        m_resizeHandle->setDelegate(std::static_pointer_cast<VLAUViewResizeHandleDelegate>(self()));
    }
    addSubview(m_resizeHandle);
    placeResizeHandle();
}

void VLAUView::placeResizeHandle()
{
    if (!m_resizeHandle || !m_audioUnitView)
        return;
    // Puts the handle inside the editor's far corner. An editor at (10, 20) of 400 by 300 with a
    // 20-point handle, for example, places it at (390, 300).
    const CGRect editor = m_audioUnitView->frame();
    const CGSize handle = m_resizeHandle->frame().size;
    m_resizeHandle->setFrameOrigin(CGPointMake(std::round(editor.origin.x + editor.size.width - handle.width),
        std::round(editor.origin.y + editor.size.height - handle.height)));
}

void VLAUView::audioUnitViewSizingPolicyDidChange()
{
    if (m_audioUnitView && m_installResizeHandles)
        updateResizability();
}

void VLAUView::resizeHandleDidDragBy(VLAUViewResizeHandle& handle, CGSize delta)
{
    if (&handle != m_resizeHandle.get() || !m_audioUnitView)
        return;
    // The handle reports the end of a drag through this same method with its resizing state
    // already cleared. That call carries no movement and only asks for a check against the screen.
    if (!handle.isResizing()) {
        scheduleFitToScreen();
        return;
    }
    const CGSize current = editorSize();
    const CGSize largest = largestSizeOnScreen();
    // An editor may not grow past the screen, but one that is already larger is not snapped back
    // during the drag. With a screen limit of 800, 600 plus 50 gives 650; 900 plus 50 stays at
    // 900; 900 minus 50 gives 850.
    auto side = [](CGFloat now, CGFloat change, CGFloat screen) {
        return std::max(std::min(now + change, std::max(screen, now)), VLAUEditorMinimumSide);
    };
    setEditorSize(CGSizeMake(m_canResizeHorizontally ? side(current.width, delta.width, largest.width) : current.width,
        m_canResizeVertically ? side(current.height, delta.height, largest.height) : current.height));
    adjustToFitAudioUnitView();
}

// Fitting to the screen.

void VLAUView::scheduleFitToScreen()
{
    performAfter("fit", 100ms, [](VLAUView& self) { self.fitAudioUnitViewToScreen(); });
}

// Picks the screen that shows the largest part of the window and takes off what the window needs
// around the container. Without a window the answer is the smallest size.
CGSize VLAUView::largestSizeOnScreen() const
{
    auto current = window();
    if (!current)
        return CGSizeMake(VLAUEditorMinimumSide, VLAUEditorMinimumSide);
    const CGRect windowFrame = current->frame();
    std::shared_ptr<platform::appkit::Screen> holding;
    CGFloat largestArea = 0;
    for (const auto& screen : platform::appkit::Screen::screens()) {
        const CGRect overlap = CGRectIntersection(screen->frame(), windowFrame);
        const CGFloat area = CGRectIsNull(overlap) ? 0 : overlap.size.width * overlap.size.height;
        // Strictly larger, so a screen that does not touch the window is never chosen and the
        // first of two equal ones wins. A window outside all screens falls back to its own screen,
        // then to the main one.
        if (area > largestArea) {
            largestArea = area;
            holding = screen;
        }
    }
    if (!holding)
        holding = current->screen();
    if (!holding)
        holding = platform::appkit::Screen::mainScreen();
    // A session without screens has nothing to fit to; squeezing the editor to the smallest side would leave only
    // 40 points of it in its container.
    if (!holding)
        return CGSizeMake(DBL_MAX, DBL_MAX);
    const CGRect visible = holding->visibleFrame();
    // A visible area of 1440 by 875 with 20 by 60 points around the container leaves 1420 by 815.
    // The minimum side holds even if the surroundings take up the whole screen.
    return CGSizeMake(std::max(visible.size.width - m_windowExtraSize.width, VLAUEditorMinimumSide),
        std::max(visible.size.height - m_windowExtraSize.height, VLAUEditorMinimumSide));
}

// Shrinks an editor that has become too large for its screen and never enlarges one. Nothing
// happens during a live resize; its end schedules a new attempt.
void VLAUView::fitAudioUnitViewToScreen()
{
    if (displayGeneric() || !m_audioUnitViewCanResize || isLiveResizing() || !windowIsVisible())
        return;
    // While a button is down or the window moved less than 400 ms ago, the attempt is put off by
    // another 100 ms, so the editor does not change size under a window that is still being
    // dragged.
    if (platform::appkit::Event::pressedMouseButtons() != 0
        || (m_lastWindowMoveTime && platform::dispatch::MonotonicClock::now() - *m_lastWindowMoveTime < 400ms)) {
        scheduleFitToScreen();
        return;
    }
    // Measured before largestSizeOnScreen(), which subtracts it. A 1000 by 700 window around a 900
    // by 600 container has 100 extra points each way.
    const CGSize windowSize = window()->frame().size;
    m_windowExtraSize = CGSizeMake(
        std::max<CGFloat>(0, windowSize.width - frame().size.width), std::max<CGFloat>(0, windowSize.height - frame().size.height));
    const CGSize largest = largestSizeOnScreen();
    // An editor is asked only once for a given limit. One that refuses and returns to its old size
    // would otherwise be shrunk again after each of its size changes. The memory is cleared once
    // the editor fits, so growing too large later counts anew.
    if (largest == m_askedToFitSize)
        return;
    const CGSize current = editorSize();
    const CGSize fitted = CGSizeMake(m_canResizeHorizontally ? std::min(current.width, largest.width) : current.width,
        m_canResizeVertically ? std::min(current.height, largest.height) : current.height);
    if (fitted == current) {
        m_askedToFitSize = CGSizeZero;
        return;
    }
    // Stored before the size is set, as the change can lead to another fit being scheduled.
    m_askedToFitSize = largest;
    m_isResizing = true;
    setEditorSize(fitted);
    m_isResizing = false;
    adjustToFitAudioUnitView();
}

void VLAUView::viewWillStartLiveResize()
{
    View::viewWillStartLiveResize();
    setLiveResizeActive(true);
    m_pushedPreferredSize = CGSizeZero;
    if (m_holdsRemoteViewOut)
        revealRemoteView();
}

void VLAUView::viewDidEndLiveResize()
{
    View::viewDidEndLiveResize();
    setLiveResizeActive(false);
    // Fits are refused while the resize lasts, so one is scheduled now to catch an editor that
    // ended up too large.
    scheduleFitToScreen();
}

// Corner drags in the unit host.

CGSize VLAUView::dragAudioUnitViewCornerBy(CGSize delta)
{
    // Returns the whole change since the drag began, not that of this step. If it began at 400 by
    // 300 and the controller now answers 450 by 320, the result is 50 by 20. A drag begins with
    // the first step that really moves, and only when there is a controller to take it.
    auto messages = controllerMessages();
    if (m_isDraggingAudioUnitCorner)
        return messages ? subtract(messages->dragResizeCornerBy(delta), m_audioUnitCornerDragStartSize) : CGSizeZero;
    if (delta.width == 0 && delta.height == 0)
        return CGSizeZero;
    if (!messages)
        return CGSizeZero;
    // The flag and the starting size are set before the controller is called, because
    // audioUnitViewCornerDragDidTakeSize() ignores sizes that arrive outside a drag and measures
    // from that start.
    m_isDraggingAudioUnitCorner = true;
    m_audioUnitCornerDragStartSize = editorSize();
    // Held for the whole drag and released in endAudioUnitViewCornerDragWaiting(); each drag that
    // begins must therefore be ended through that method.
    if (auto remote = VLAURemoteViewWithin(m_audioUnitView))
        remote->setHoldsGuestPlacement(true);
    return subtract(messages->dragResizeCornerBy(delta), m_audioUnitCornerDragStartSize);
}

void VLAUView::audioUnitViewCornerDragDidTakeSize()
{
    if (!m_isDraggingAudioUnitCorner)
        return;
    // The container takes the new size first, so observers of the notification find it already
    // adjusted. What they receive is the total change since the start of the drag.
    adjustToFitAudioUnitView();
    platform::observation::NotificationCenter::defaultCenter().post(VLAUViewAudioUnitCornerDragDidTakeSizeNotification,
        shared_from_this(),
        [&] {
            platform::foundation::Dictionary info;
            info.set(VLAUViewAudioUnitCornerDragChangeKey,
                VLAURemoteViewEncodeSize(subtract(editorSize(), m_audioUnitCornerDragStartSize)));
            return Value(std::move(info));
        }());
}

void VLAUView::endAudioUnitViewCornerDragWaiting(bool wait)
{
    if (!m_isDraggingAudioUnitCorner)
        return;
    // Cleared first, so a size that arrives while the controller ends the drag is no longer
    // announced as part of it, and a repeated call to end it does nothing.
    m_isDraggingAudioUnitCorner = false;
    if (auto messages = controllerMessages()) {
        if (wait)
            messages->endResizeCornerDrag();
        else
            messages->endResizeCornerDragWithoutWaiting();
    }
    if (auto remote = VLAURemoteViewWithin(m_audioUnitView))
        remote->setHoldsGuestPlacement(false);
    // Brings the container to the editor's final size, now that the remote view places its content
    // normally again.
    adjustToFitAudioUnitView();
}

void VLAUView::setAudioUnitViewScrollsInHost(bool scrolls)
{
    if (auto messages = controllerMessages())
        messages->setHandsBackScrollWheel(scrolls);
}

void VLAUView::audioUnitViewClippingDidChange(bool clips)
{
    if (auto remote = VLAURemoteViewWithin(m_audioUnitView))
        remote->trimLayerToVisibleRect(clips);
}

// The resize handle.

VLAUViewResizeHandle::VLAUViewResizeHandle(CGRect frame) : View(frame)
{
    setAutoresizingMask(platform::appkit::kViewMinXMargin | platform::appkit::kViewMaxYMargin);
}

void VLAUViewResizeHandle::mouseDragged(const platform::appkit::Event& event)
{
    // Only the first movement raises the process-wide flag. The handle's own state must be set
    // before the delegate is told, as the delegate takes a handle that is not resizing to mean the
    // drag is over.
    if (!m_isResizing)
        VLAUView::setLiveResizeActive(true);
    m_isResizing = true;
    if (auto delegate = m_delegate.lock())
        delegate->resizeHandleDidDragBy(*this, CGSizeMake(event.deltaX, event.deltaY));
}

void VLAUViewResizeHandle::mouseUp(const platform::appkit::Event& event)
{
    // The state is cleared before the last report, which makes the delegate schedule a screen fit
    // instead of resizing. A plain click without a drag takes this path too.
    m_isResizing = false;
    VLAUView::setLiveResizeActive(false);
    if (auto delegate = m_delegate.lock())
        delegate->resizeHandleDidDragBy(*this, CGSizeZero);
    View::mouseUp(event);
}

std::shared_ptr<View> VLAUViewResizeHandle::hitTest(CGPoint point)
{
    // The point comes in the superview's coordinates, so it is compared with the frame and not
    // with the bounds. The whole square counts, including the empty space between the lines.
    if (CGRectContainsPoint(frame(), point))
        return shared_from_this();
    return View::hitTest(point);
}

void VLAUViewResizeHandle::resetCursorRects()
{
    discardCursorRects();
    // The frame-resize cursor of the bottom-right corner, inwards and outwards, where the system has one.
    addCursorRect(bounds(), platform::system::OperatingSystemVersion::isAtLeast(15) ? "frameResize.bottomRight.inOut" : "arrow");
}

void VLAUViewResizeHandle::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    const platform::graphics::Color base = m_isResizing ? platform::graphics::Color::black() : VLAUEditorStatus::kSystemGray;
    context.setStrokeColor(platform::graphics::Color {base.red, base.green, base.blue, 0.35});
    context.setLineWidth(m_isResizing ? 1.5 : 1);
    // The context's y runs downwards from the top: the handle's bottom edge is at its height.
    const CGFloat right = bounds().size.width, bottom = bounds().size.height;
    // Draws three parallel diagonals across the corner, each starting 4 points further out. In a
    // 20-point square the first runs from (8.5, 16.5) to (16.5, 8.5) and the third from (0.5,
    // 16.5) to (16.5, 0.5), so a side much below 20 would cut the longest one off.
    for (int i = 0; i < 3; ++i) {
        context.beginPath();
        context.moveTo(CGPointMake(right - 3.5 - 8 - 4 * i, bottom - 3.5));
        context.lineTo(CGPointMake(right - 3.5, bottom - 3.5 - 8 - 4 * i));
        context.strokePath();
    }
}

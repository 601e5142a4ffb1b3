// TNQXSectionResizeHandleView: when it is usable, its tracking area, its cursors, its grab bar and its drags.
#include "TNQXSectionResizeHandleView.h"

#include <cmath>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/Path.h"
#include "platform/Observation/NotificationCenter.h"

#include "AppActivity.h"
#include "QXGestures.h"
#include "QXInfo.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXSectionResizeDragger.h"

using platform::appkit::Cursor;
using platform::appkit::Event;
using platform::appkit::View;
using platform::appkit::Window;

TNQXSectionResizeHandleView::~TNQXSectionResizeHandleView()
{
    m_occlusionObserver.reset();
}

platform::Result<void> TNQXSectionResizeHandleView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    // A missing, non-numeric or unknown pair leaves m_pair as it was, which for a new handle is
    // BelowSystem.
    const Value* raw = info ? info->objectForKey("qxSectionResizePair") : nullptr;
    if (raw && raw->isNumber())
        if (const auto pair = TNQXSectionResizePairFromRaw(info->integerForKey("qxSectionResizePair", -1)))
            m_pair = *pair;
    setNeedsDisplay(true);
    return {};
}

bool TNQXSectionResizeHandleView::isActive() const
{
    // The answer is a callable that may not be installed yet, so it is tested before it is called.
    const TNQXSectionResizeActivity& answer = TNQXSectionResizeActivityAnswer();
    return answer && window() && answer(m_pair);
}

std::shared_ptr<View> TNQXSectionResizeHandleView::hitTest(CGPoint point)
{
    // The point is in the superview's coordinates, hence the test against frame() and not
    // bounds(). Returning null for an inactive handle is what lets clicks reach the views below.
    if (!CGRectContainsPoint(frame(), point) || !isActive())
        return nullptr;
    return shared_from_this();
}

std::shared_ptr<TNQXMainPopoverController> TNQXSectionResizeHandleView::popoverController() const
{
    const auto inWindow = window();
    const auto* popover = dynamic_cast<const TNQXMainPopoverWindow*>(inWindow.get());
    return popover ? popover->controller() : nullptr;
}

SectionResizeDirections TNQXSectionResizeHandleView::allowedDirections() const
{
    if (!isActive())
        return 0;
    // Outside the main popover window, or once the controller is gone, no direction is allowed,
    // even if the pair is active.
    const auto controller = popoverController();
    return controller ? controller->allowedResizeDirections(m_pair) : 0;
}

bool TNQXSectionResizeHandleView::mouseIsInside() const
{
    const auto inWindow = window();
    if (!inWindow || !inWindow->isVisible() || isHiddenOrHasHiddenAncestor())
        return false;
    // The pointer is asked for directly because drawing calls this without an event. Subtracting
    // the window's origin turns screen into window coordinates: a pointer at (320, 540) over a
    // window at (300, 500) gives (20, 40), which the null view argument then marks as window
    // coordinates for the conversion.
    const CGPoint screen = Event::mouseLocation();
    const CGPoint inWindowPoint = CGPointMake(screen.x - inWindow->frame().origin.x, screen.y - inWindow->frame().origin.y);
    return CGRectContainsPoint(bounds(), convertPointFromView(inWindowPoint, nullptr));
}

Cursor TNQXSectionResizeHandleView::cursorForDirections(SectionResizeDirections directions)
{
    // The directions are bit flags, so both may be set and that case has to be tested before the
    // single ones.
    const bool up = directions & kSectionResizeUp;
    const bool down = directions & kSectionResizeDown;
    if (up && down)
        return Cursor("resizeUpDown");
    if (up)
        return Cursor("resizeUp");
    if (down)
        return Cursor("resizeDown");
    return Cursor::arrowCursor();
}

void TNQXSectionResizeHandleView::setCursorForAllowedDirections() const
{
    cursorForDirections(allowedDirections()).set();
}

void TNQXSectionResizeHandleView::viewWillMoveToWindow(const std::shared_ptr<Window>& window)
{
    // A view taken out of its window may get no exit event, so a resize cursor would otherwise
    // stay behind.
    if (!window)
        Cursor::arrowCursor().set();
    QXDrawView::viewWillMoveToWindow(window);
}

void TNQXSectionResizeHandleView::replaceTrackingArea()
{
    // The old area is taken off first; this runs on window changes and on each tracking update,
    // and the areas would pile up and deliver events more than once.
    if (m_trackingArea)
        removeTrackingArea(*m_trackingArea);
    m_trackingArea.reset();
    if (!window())
        return;
    platform::appkit::TrackingArea area;
    area.rect = bounds();
    // Active always, so that the handle reacts while its window is not key; with the visible-rect
    // option AppKit keeps the area in step with the visible part of the view.
    area.options = platform::appkit::kTrackingMouseEnteredAndExited | platform::appkit::kTrackingMouseMoved
        | platform::appkit::kTrackingActiveAlways | platform::appkit::kTrackingInVisibleRect;
    area.owner = weak_from_this();
    addTrackingArea(area);
    m_trackingArea = area;
}

void TNQXSectionResizeHandleView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    replaceTrackingArea();
    Cursor::arrowCursor().set();
    setNeedsDisplay(true);
    // The observer is tied to one window, so the previous one goes before the new window is
    // observed, and a view without a window observes nothing.
    m_occlusionObserver.reset();
    if (const auto inWindow = window()) {
        // The view owns the observer, so a strong capture would keep the view alive through its
        // own member.
        std::weak_ptr<View> weak = weak_from_this();
        m_occlusionObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidChangeOcclusionStateNotification, inWindow.get(), nullptr, [weak](const auto&) {
                if (auto self = std::static_pointer_cast<TNQXSectionResizeHandleView>(weak.lock()))
                    self->windowOcclusionChanged();
            });
    }
}

void TNQXSectionResizeHandleView::updateTrackingAreas()
{
    QXDrawView::updateTrackingAreas();
    replaceTrackingArea();
}

void TNQXSectionResizeHandleView::viewDidHide()
{
    QXDrawView::viewDidHide();
    setNeedsDisplay(true);
}

void TNQXSectionResizeHandleView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    setNeedsDisplay(true);
}

void TNQXSectionResizeHandleView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    setNeedsDisplay(true);
}

void TNQXSectionResizeHandleView::mouseEntered(const Event& event)
{
    QXDrawView::mouseEntered(event);
    setCursorForAllowedDirections();
    setNeedsDisplay(true);
}

void TNQXSectionResizeHandleView::mouseMoved(const Event& event)
{
    QXDrawView::mouseMoved(event);
    // Redrawn only when the bar would come or go.
    if (isActive()) {
        // During a drag the bar shows wherever the pointer is, so one not yet drawn is the sole
        // reason to redraw.
        if (m_isDragging) {
            if (!m_indicatorDrawn)
                setNeedsDisplay(true);
        } else if (mouseIsInside()) {
            // Compares what should show with what the last draw left: directions allowed and no
            // bar, or a bar and no directions, needs a redraw; otherwise the picture already fits.
            if ((allowedDirections() != 0) != m_indicatorDrawn)
                setNeedsDisplay(true);
        } else if (m_indicatorDrawn) {
            setNeedsDisplay(true);
        }
    } else if (m_indicatorDrawn) {
        setNeedsDisplay(true);
    }
    // While dragging, the dragger sets the cursor after each of its steps.
    if (!m_isDragging)
        setCursorForAllowedDirections();
}

void TNQXSectionResizeHandleView::mouseExited(const Event& event)
{
    QXDrawView::mouseExited(event);
    // The pointer may outrun the handle during a drag, and the resize cursor should stay until the
    // drag ends.
    if (!m_isDragging)
        Cursor::arrowCursor().set();
    setNeedsDisplay(true);
}

void TNQXSectionResizeHandleView::mouseDown(const Event& event)
{
    std::shared_ptr<QXDragger> dragger;
    // Each step may come up empty: no info, no "qxDragger" entry, no class under it, or an
    // instance that is not a QXDragger. All of them lead to the section resize dragger below.
    if (auto named = vlInfo() ? vlInfo()->childInfoForKey("qxDragger") : nullptr)
        if (const Value* held = named->objectForKey("nsClass"))
            if (auto cls = held->objectAs<platform::runtime::RuntimeClass>())
                dragger = std::dynamic_pointer_cast<QXDragger>(cls->makeInstance());
    if (!dragger)
        dragger = std::make_shared<TNQXSectionResizeDragger>();
    // The dragger may end the drag at once; it is kept only while the drag goes on.
    dragger->dragStarted(event, *this);
    if (!dragger->finished())
        m_dragger = std::move(dragger);
}

void TNQXSectionResizeHandleView::mouseDragged(const Event& event)
{
    // The local copy keeps the dragger alive for the whole call, even if the member is cleared
    // meanwhile.
    if (auto dragger = m_dragger) {
        dragger->dragMoved(event);
        if (dragger->finished())
            m_dragger.reset();
    }
}

void TNQXSectionResizeHandleView::mouseUp(const Event& event)
{
    // The member is emptied before the call, so the drag is ended once and later drag events find
    // no dragger.
    if (auto dragger = std::exchange(m_dragger, nullptr))
        dragger->dragEnded(event);
}

void TNQXSectionResizeHandleView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    // Cleared before the early returns, so the flag tells mouseMoved() what this draw really left
    // on screen.
    m_indicatorDrawn = false;
    // A drag needs neither the pointer inside nor an allowed direction, so the bar stays visible
    // when the resize has reached its limits.
    if (!isActive() || (!m_isDragging && (!mouseIsInside() || allowedDirections() == 0)))
        return;
    const CGRect area = bounds();
    // A handle 120 points wide gets a bar of 100; at 20 the insets use up the whole width and
    // nothing is drawn.
    const CGFloat width = area.size.width - 2 * kBarInset;
    if (width <= 0)
        return;
    m_indicatorDrawn = true;
    platform::graphics::Color accent = AppActivity::shared()->currentAccentColor();
    accent.alpha = 0.5;
    platform::graphics::Path bar;
    // Rounding down puts the bar on whole points: a height of 10 has its middle at 5, so the bar
    // spans 4 to 6, and a height of 11 gives floor(4.5) = 4 as well. The corner radius of 1 is
    // half the bar's height, which makes the ends round.
    bar.addRoundedRect(CGRectMake(kBarInset, std::floor(CGRectGetMidY(area) - 1), width, kBarHeight), 1);
    context.setFillColor(accent);
    context.beginPath();
    context.addPath(bar);
    context.fillPath();
}

// QXMarkupPopoverWindow: the markup popover's margins, placement, pinning drags, Option-key detach and content mask.
#include "QXMarkupPopoverWindow.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXClasses.h"
#include "QXLayerHostingView.h"
#include "QXView.h"
#include "TNPopoverShapeMasking.h"

using platform::appkit::Event;
using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Path;

namespace {

// A target of zero width or height counts as empty too, so a flat line, such as the bottom edge of
// a status-bar button, is passed on by attachEdgeTargetRect as it came instead of being cut to a
// strip.
bool isEmptyTarget(CGRect rect)
{
    return CGRectIsNull(rect) || CGRectIsEmpty(rect);
}

// Both ends of both ranges are given to std::equal, so paths of different lengths compare as
// unequal instead of being read past the end. Coordinates must match exactly; a tiny difference
// only costs maskContentToBackground another mask.
bool samePath(const Path& a, const Path& b)
{
    const auto& left = a.elements();
    const auto& right = b.elements();
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const Path::Element& x, const Path::Element& y) {
        return x.kind == y.kind && x.points[0] == y.points[0] && x.points[1] == y.points[1] && x.points[2] == y.points[2];
    });
}

double numberOr(const platform::foundation::Value* value, double fallback)
{
    if (!value || !value->isNumber())
        return fallback;
    return value->doubleValue().value_or(fallback);
}

bool optionIn(platform::appkit::EventModifierFlags flags)
{
    return (flags & platform::appkit::kEventModifierFlagOption) != 0;
}

} // namespace

QXMarkupPopoverWindow::QXMarkupPopoverWindow(Key key, CGRect contentRect)
    : QXPopover(key, contentRect)
{
    // Only the outline is drawn: the margins around it show what lies behind.
    setOpaque(false);
}

QXMarkupPopoverWindow::~QXMarkupPopoverWindow() = default;

void QXMarkupPopoverWindow::registerInfoClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXDeclareClasses();
        platform::runtime::ClassRegistry::declareClass("QXMarkupPopoverWindow", "QXPopover");
        QXRegisterInfoClass("QXMarkupPopoverWindow", [] { return QXPopover::make<QXMarkupPopoverWindow>(); });
        QXLayerHostingView::registerInfoClass();
    });
}

// The base goes first because markupMargins reads vlInfo(). If the base refuses the info, margins
// and outline stay as they were, and markup without margins leaves the current ones in place.
platform::Result<void> QXMarkupPopoverWindow::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto taken = QXPopover::vlSetInfo(info); !taken)
        return taken;
    QXEdgeInsets fromMarkup;
    if (markupMargins(fromMarkup)) {
        setMargins(fromMarkup);
        updateShapeWithFrame(qxFrame(), targetRect());
    }
    return {};
}

bool QXMarkupPopoverWindow::markupMargins(QXEdgeInsets& margins) const
{
    const auto& info = vlInfo();
    const auto* value = info ? info->objectForKey("qxPopoverMargins") : nullptr;
    const auto* entries = value ? value->dictionary() : nullptr;
    if (!entries)
        return false;
    // A side that is missing or not a number reads as 0: a dictionary with only top = 8 gives 8,
    // 0, 0, 0 before pointer room is added.
    const QXEdgeInsets read {numberOr(entries->find("top"), 0), numberOr(entries->find("left"), 0),
        numberOr(entries->find("bottom"), 0), numberOr(entries->find("right"), 0)};
    margins = marginsWithPointerRoom(read);
    return true;
}

// Margins are only ever raised here, never lowered. Say the body spans y 100 to 200 and the
// popover hangs below a target at (180, 210) sized 40 by 20: the strip's middle is (200, 210.5),
// above the body, so the top margin becomes at least pointerMargin() and the other sides stay.
QXEdgeInsets QXMarkupPopoverWindow::marginsWithPointerRoom(QXEdgeInsets insets) const
{
    const CGRect target = targetRect();
    if (!(pointerLength() > 0) || state() != kStateAttached || !hasTarget() || isEmptyTarget(target))
        return insets;
    // The body is measured with the margins now in force, not with the insets passed in.
    const CGRect body = bodyForFrame(qxFrame());
    const CGRect edge = attachEdgeTargetRect(target);
    const CGPoint attach = CGPointMake(CGRectGetMidX(edge), CGRectGetMidY(edge));
    const CGFloat room = pointerMargin();
    // Strict: an attach point on the body's very edge needs no room.
    if (attach.x < CGRectGetMinX(body))
        insets.left = std::max(insets.left, room);
    if (attach.x > CGRectGetMaxX(body))
        insets.right = std::max(insets.right, room);
    if (attach.y < CGRectGetMinY(body))
        insets.bottom = std::max(insets.bottom, room);
    if (attach.y > CGRectGetMaxY(body))
        insets.top = std::max(insets.top, room);
    return insets;
}

CGRect QXMarkupPopoverWindow::attachEdgeTargetRect(CGRect target) const
{
    if (isEmptyTarget(target))
        return target;
    // While a drag may still pin the popover, the side it started on is used, so the pointer does
    // not jump to another edge when the orientation changes under way.
    const int side = tnDragPins() ? m_dragStartOrientation : orientation();
    // With y upwards, a target at (100, 50) sized 40 by 20 gives x 100 for left, x 139 for right,
    // y 69 for above and y 50 for anything else. Cutting a strip again for the same side returns
    // the same strip, so passing one through twice does no harm.
    switch (side) {
    case kOrientationLeft:
        return CGRectMake(target.origin.x, target.origin.y, 1, target.size.height);
    case kOrientationRight:
        return CGRectMake(CGRectGetMaxX(target) - 1, target.origin.y, 1, target.size.height);
    case kOrientationAbove:
        return CGRectMake(target.origin.x, CGRectGetMaxY(target) - 1, target.size.width, 1);
    default:
        return CGRectMake(target.origin.x, target.origin.y, target.size.width, 1);
    }
}

CGRect QXMarkupPopoverWindow::attachedPlacementForFrame(CGRect frame, int orientation, CGRect target)
{
    // A drag that can pin overrides whatever the caller asked for; the kept orientation only fills
    // in for an unspecified one.
    if (tnDragPins())
        orientation = m_dragStartOrientation;
    else if (orientation == kOrientationNone && m_keepsAttachedOrientation)
        orientation = this->orientation();
    if (!tnAttachesTopMiddleOnly())
        return QXPopover::attachedPlacementForFrame(frame, orientation, target);
    CGRect placed = QXPopover::attachedPlacementForFrame(frame, kOrientationBelow, target);
    const QXEdgeInsets& m = margins();
    // The body, not the frame, is centred and rounded, so its left edge falls on a whole point
    // whatever the margins are. For a target at x 500, 30 wide, and a frame 320 wide with side
    // margins of 10, the body starts at 500 + 15 - 150 = 365 and the frame at 355.
    if (!CGRectIsEmpty(target) && !CGRectIsNull(target))
        placed.origin.x = std::round(target.origin.x + target.size.width * 0.5 - (placed.size.width - m.left - m.right) * 0.5) - m.left;
    // Puts the body's top at the lower of the target's bottom and the limit. With a target bottom
    // of 877, a limit of 870, a top margin of 10 and a height of 400, y is 870 + 10 - 400 = 480:
    // the frame ends at 880 and the body at 870. Only the width is tested, so a target of zero
    // height is limited as well. Without a limit the toolkit's y stands.
    if (target.size.width > 0 && tnAttachedBodyMaxY() < std::numeric_limits<double>::max())
        placed.origin.y = std::round(std::min(CGRectGetMinY(target), tnAttachedBodyMaxY()) + m.top - placed.size.height);
    return placed;
}

// Held margins win over those from markup, and the toolkit's own are the last resort.
QXEdgeInsets QXMarkupPopoverWindow::parkedMargins()
{
    if (m_holdsMargins)
        return margins();
    QXEdgeInsets fromMarkup;
    if (markupMargins(fromMarkup))
        return fromMarkup;
    return QXPopover::parkedMargins();
}

void QXMarkupPopoverWindow::expandMarginsForMotion()
{
    if (m_holdsMargins)
        return;
    // A press that may become a pinning drag: the margins stay until it is known.
    const auto event = platform::appkit::Application::shared().currentEvent();
    if (windowIsDragging() && m_pinOnTearOff && canTearOff() && event && event->type == platform::appkit::EventType::LeftMouseDown)
        return;
    QXEdgeInsets fromMarkup;
    // Without a pointer there is no room to add, so the markup's margins apply exactly as written;
    // with one, the toolkit's expansion decides.
    if (!(pointerLength() > 0) && markupMargins(fromMarkup)) {
        applyMargins(fromMarkup);
        return;
    }
    QXPopover::expandMarginsForMotion();
}

// The first listed screen that the target touches wins, even if more of the target lies on
// another. An empty target goes straight to the toolkit's choice, then to the parent's screen,
// then to the main one.
std::shared_ptr<platform::appkit::Screen> QXMarkupPopoverWindow::targetScreen()
{
    const CGRect target = targetRect();
    if (!isEmptyTarget(target)) {
        for (const auto& screen : platform::appkit::Screen::screens())
            if (CGRectIntersectsRect(screen->frame(), target))
                return screen;
    }
    if (auto chosen = QXPopover::targetScreen())
        return chosen;
    if (auto parent = parentWindow())
        if (auto screen = parent->screen())
            return screen;
    return platform::appkit::Screen::mainScreen();
}

int QXMarkupPopoverWindow::stateForTornDistance(float distance)
{
    // During such a drag the distance argument is ignored: only the body's own movement, latched
    // in windowDragged, decides between attached and pinned. Once the state is no longer attached,
    // the toolkit's answer is used, with torn off turned into pinned when pinning is on.
    if (tnDragPins() && state() == kStateAttached)
        return m_dragPassedPinDistance ? kStatePinned : kStateAttached;
    const int toolkit = QXPopover::stateForTornDistance(distance);
    return toolkit == kStateTornOff && m_pinOnTearOff ? kStatePinned : toolkit;
}

float QXMarkupPopoverWindow::tornDistanceWithFrame(CGRect frame, CGRect target)
{
    return QXPopover::tornDistanceWithFrame(frame, attachEdgeTargetRect(target));
}

void QXMarkupPopoverWindow::tnSetMargins(QXEdgeInsets insets, CGRect frame)
{
    setMargins(insets);
    applyFrame(frame, false);
    // The outline is redrawn even when the size matches the one drawn last: the margins moved the body.
    (void)setValueForKey(CGSizeZero, "_drawnSize");
    updateShapeWithFrame(qxFrame(), targetRect());
}

void QXMarkupPopoverWindow::tnFollowFrameWithShape()
{
    updateShapeWithFrame(frame(), targetRect());
}

void QXMarkupPopoverWindow::fitHugContentIfNeeded()
{
    const auto& payload = payloadView();
    const auto& content = contentView();
    if (payload)
        payload->updateConstraints();
    if (content)
        content->layoutSubtreeIfNeeded();
    // Only a frame under 2 points in either direction is resized; a size already set is kept.
    if (frame().size.width >= 2 && frame().size.height >= 2)
        return;
    // A negative width or height means the payload gave no usable size, and the content's fitting
    // size is taken without adding margins. Otherwise 200 by 100 with margins of 10 all round
    // becomes 220 by 120.
    CGSize size = payload ? payload->vlDesiredSize() : CGSizeMake(-1, -1);
    const QXEdgeInsets& m = margins();
    if (size.width >= 0 && size.height >= 0)
        size = CGSizeMake(size.width + m.left + m.right, size.height + m.top + m.bottom);
    else
        size = content ? content->fittingSize() : CGSizeZero;
    // Through the toolkit's own frame setter, which keeps the payload and the outline with the new size.
    if (size.width > 1 && size.height > 1)
        QXPopover::applyFrame(CGRectMake(frame().origin.x, frame().origin.y, size.width, size.height), false);
}

void QXMarkupPopoverWindow::seedFrameAtPreferredOrientation()
{
    // Fitting comes first, since the placement is worked out from the frame's size.
    fitHugContentIfNeeded();
    const CGRect target = targetRect();
    const CGRect current = frame();
    // Placed against a line too: a menu-bar button's target is its bottom edge.
    if (!isPlaceableTarget(target) || current.size.width < 1 || current.size.height < 1)
        return;
    const int side = orientation() == kOrientationNone ? kOrientationBelow : orientation();
    // The window's own frame setter: a subclass's placement rules are not asked again.
    Window::setFrame(attachedPlacementForFrame(current, side, target), false);
    // The pointer aims at the target from where the popover now is.
    updateShapeWithFrame(frame(), target);
}

void QXMarkupPopoverWindow::setShown(bool shown)
{
    if (shown) {
        // Showing a popover that is already up must not seed again, or one the user has moved
        // would jump back to its target.
        if (!isShown())
            seedFrameAtPreferredOrientation();
        if (m_pinOnTearOff)
            tnObserveOptionKey();
        QXPopover::setShown(true);
        orderFront();
        return;
    }
    const bool wasShown = isShown();
    // The refusal is asked for before anything changes, so a refused hide leaves the popover fully
    // shown. A popover that is not shown is not asked about, and hiding it does not call the
    // hidden handler.
    if (wasShown && !m_allowHide && m_onWillHide && m_onWillHide())
        return;
    QXPopover::setShown(false);
    orderOut();
    if (wasShown && m_onHidden) {
        // The handler may drop the last other reference to this window.
        auto self = shared_from_this();
        m_onHidden();
    }
}

void QXMarkupPopoverWindow::setState(int newState)
{
    const int before = state();
    QXPopover::setState(newState);
    if (newState != before && m_onStateChanged) {
        // Holds the window for the length of the call, in case the handler drops the last other
        // reference.
        auto self = shared_from_this();
        m_onStateChanged(newState);
    }
}

// With y upwards the top is the body's greatest y. Drags are measured from the body's corner, so
// the margins' width does not itself count as movement.
CGPoint QXMarkupPopoverWindow::bodyTopLeft() const
{
    const CGRect body = bodyForFrame(qxFrame());
    return CGPointMake(CGRectGetMinX(body), CGRectGetMaxY(body));
}

void QXMarkupPopoverWindow::tnBeginTouchDrag()
{
    windowWillDrag(*this);
    setWindowIsDragging(true);
}

// Sets the start point for one drag and clears the pin latch, so distance covered in an earlier
// drag does not count.
void QXMarkupPopoverWindow::tnTrackOwnDrag()
{
    m_dragStartTopLeft = bodyTopLeft();
    m_dragStartOrientation = orientation();
    m_tracksOwnDrag = true;
    m_dragPassedPinDistance = false;
}

CGFloat QXMarkupPopoverWindow::tnPinDistance() const
{
    return std::max<CGFloat>(2, pointerLength());
}

bool QXMarkupPopoverWindow::tnDragPins() const
{
    return m_pinOnTearOff && canTearOff() && m_tracksOwnDrag;
}

void QXMarkupPopoverWindow::windowWillDrag(Window& window)
{
    QXPopover::windowWillDrag(window);
    // A drag of some other window, such as the parent, does not start tracking and so cannot pin
    // this popover. A drag already tracked keeps its first start point.
    if (&window == this && !m_tracksOwnDrag)
        tnTrackOwnDrag();
}

void QXMarkupPopoverWindow::windowDragged(Window& window, bool isEnding)
{
    const bool own = &window == this;
    if (own) {
        // Covers a drag reported without windowWillDrag first; its distance then counts from this
        // call.
        if (!m_tracksOwnDrag)
            tnTrackOwnDrag();
        // Resizing can move the top left corner too, and must not pin the popover.
        if (!inLiveResize() && !tnEditorIsResizing()) {
            const CGPoint now = bodyTopLeft();
            const double moved = std::hypot(now.x - m_dragStartTopLeft.x, now.y - m_dragStartTopLeft.y);
            // The comparison is strict and the flag stays set until the drag ends, even if the
            // body comes back. With a pointer length of 13, a move of 12 by 5 is exactly 13 and
            // does not pin; 12 by 6 is about 13.4 and does.
            if (tnPinDistance() < moved)
                m_dragPassedPinDistance = true;
        }
    }
    QXPopover::windowDragged(window, isEnding);
    if (!own || !isEnding)
        return;
    // Must come before the tracking flag is cleared below, because tnDragPins() is false from then
    // on.
    if (tnDragPins())
        setOrientation(m_dragStartOrientation);
    m_tracksOwnDrag = false;
    m_dragPassedPinDistance = false;
    // If Option is still down, rejoining is left to tnOptionKeyHeld when the key goes up.
    if (!optionIn(Event::modifierFlagsNow()))
        tnRejoinOptionParent();
}

void QXMarkupPopoverWindow::tnObserveOptionKey()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Runs on every modifier change, not just Option's. A repeated "not held" is harmless,
        // since tnRejoinOptionParent does nothing without a remembered parent.
        auto tell = [](const Event& event) {
            const bool held = optionIn(event.modifierFlags);
            for (const auto& window : platform::appkit::applicationWindows())
                if (auto popover = std::dynamic_pointer_cast<QXMarkupPopoverWindow>(window))
                    popover->tnOptionKeyHeld(held);
        };
        // Kept for the life of the process: the monitors are its own, never removed. A static object, not one
        // made with new and never read again, which a leak checker rightly reports once nothing points at it.
        static const std::pair monitors {
            Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskFlagsChanged,
                [tell](const Event& event) -> std::optional<Event> {
                    // Returning the event lets it travel on to the application. The global monitor
                    // is needed beside this one because it hears only events sent to other
                    // applications.
                    tell(event);
                    return event;
                }),
            Event::addGlobalMonitorForEventsMatchingMask(platform::appkit::kEventMaskFlagsChanged, tell),
        };
        (void)monitors;
    });
}

void QXMarkupPopoverWindow::tnOptionKeyHeld(bool held)
{
    if (!held) {
        // A drag under way rejoins at its end instead.
        if (!windowIsDragging())
            tnRejoinOptionParent();
        return;
    }
    auto parent = parentWindow();
    // A popover that has already left has no parent, so a further modifier change with Option held
    // stops here and keeps the remembered one.
    if (!parent || !m_pinOnTearOff || !canTearOff() || !isVisible() || state() != kStateAttached)
        return;
    // The mouse must be over the body; the margins around it do not count.
    if (!CGRectContainsPoint(bodyForFrame(qxFrame()), Event::mouseLocation()))
        return;
    // Remembered before the removal, after which parentWindow() no longer leads to it. The
    // reference is weak, so a detached popover does not keep its former parent alive.
    m_optionParent = parent;
    parent->removeChildWindow(shared_from_this());
}

void QXMarkupPopoverWindow::tnRejoinOptionParent()
{
    auto parent = m_optionParent.lock();
    // Forgotten before the checks, so there is one attempt: a popover that has since pinned,
    // closed or gained another parent does not return to the old one later.
    m_optionParent.reset();
    if (!parent || parentWindow() || !isVisible() || state() != kStateAttached)
        return;
    parent->addChildWindow(shared_from_this(), platform::appkit::WindowOrderingMode::Above);
}

void QXMarkupPopoverWindow::updateShapeWithFrame(CGRect frame, CGRect target)
{
    QXPopover::updateShapeWithFrame(frame, attachEdgeTargetRect(target));
    maskContentToBackground();
}

void QXMarkupPopoverWindow::maskContentToBackground()
{
    auto* content = dynamic_cast<QXView*>(contentView().get());
    if (!content)
        return;
    auto background = vlSubviewWithName(*content, "popoverBackground");
    auto shape = background ? std::dynamic_pointer_cast<platform::quartz::ShapeLayer>(background->layer()) : nullptr;
    if (!shape || !shape->path())
        return;
    const Path& path = *shape->path();
    const CGSize size = content->bounds().size;
    // The work is skipped only when content view, size and outline all match the last run. The
    // view is held weakly, so one that has been destroyed does not match.
    if (m_maskedContentView.lock().get() == content && CGSizeEqualToSize(size, m_maskedContentSize) && m_maskedShapePath
        && samePath(*m_maskedShapePath, path))
        return;
    m_maskedShapePath = path;
    m_maskedContentView = contentView();
    m_maskedContentSize = size;
    // The old mask was cut for an earlier outline or size, so it goes before the new layout.
    // Content that cannot take a shape mask is left with none.
    if (const auto& layer = content->layer(); layer && layer->mask())
        layer->setMask(nullptr);
    content->layoutSubtreeIfNeeded();
    // The background and each direct subview of the content are checked, stopping at the first
    // that lags, since one is enough to need the flush.
    bool lags = TNPopoverLayerGeometryLags(background.get(), *content);
    for (const auto& subview : content->subviews()) {
        if (lags)
            break;
        lags = TNPopoverLayerGeometryLags(subview.get(), *content);
    }
    // Masking against layers that have not caught up with their views would cut the wrong shape.
    if (lags)
        platform::quartz::Transaction::flush();
    if (auto* masking = dynamic_cast<TNPopoverShapeMasking*>(content))
        masking->tnApplyPopoverShapeMask(path, shape);
}

bool TNPopoverLayerGeometryLags(const View* view, const View& root)
{
    for (const View* step = view; step; step = step->superview().get()) {
        if (const auto& layer = step->layer()) {
            if (!CGSizeEqualToSize(layer->bounds().size, step->bounds().size))
                return true;
            // The root's frame is left out because it is relative to whatever contains the root;
            // only its size matters here.
            if (step != &root && !CGRectEqualToRect(layer->frame(), step->frame()))
                return true;
        }
        if (step == &root)
            return false;
    }
    // Reached for a missing view, or when `root` is not among the ancestors and nothing on the way
    // up lagged.
    return false;
}

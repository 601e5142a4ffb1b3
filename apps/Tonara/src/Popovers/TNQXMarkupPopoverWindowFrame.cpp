// TNQXMarkupPopoverWindow: the frame: the body held under a press, kept on screen and below the menu bar, its glide,
// markup frames coalesced while the window moves, the content followed, and the settle that flushes deferred redisplays.
#include "TNQXMarkupPopoverWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/EventSource.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "QXMotion.h"
#include "QXView.h"
#include "TNWindowExchanges.h"

using platform::appkit::Event;
using platform::appkit::EventSource;
using platform::appkit::EventType;
using platform::appkit::Screen;
using platform::appkit::View;

namespace {

// How close in time a recorded mouse-down must be to the press the window server reports to be that press.
constexpr double kSamePress = 0.05;
// The follow ends once this long passes without a report; the settle check looks again after one display frame.
constexpr double kFollowQuiet = 1.0 / 30;
constexpr double kSettleRecheck = 1.0 / 60;
// How long cached flex region roots stay after their last use.
constexpr double kRootsKeptFor = 1;

// Rounded up, so that a check queued this long after a report finds the report at least this old.
platform::dispatch::Duration delayOf(double seconds)
{
    return std::chrono::ceil<platform::dispatch::Duration>(std::chrono::duration<double>(seconds));
}

// Overlap of the two rectangles, 0 when they are apart or only share an edge. bestScreen compares
// these values to find the screen that holds the most of a frame.
double area(CGRect a, CGRect b)
{
    const CGRect overlap = CGRectIntersection(a, b);
    return CGRectIsNull(overlap) ? 0 : overlap.size.width * overlap.size.height;
}

// The visible frame with its top no higher than the menu bar's lower edge.
CGRect belowMenuBar(const Screen& screen)
{
    CGRect visible = screen.visibleFrame();
    const CGFloat bar = screen.menuBarBottomY();
    // Y grows upwards, so a bar edge below the visible top shortens the height and leaves the
    // origin alone: a visible frame from 0 to 900 with the bar's edge at 875 ends up 875 high. A
    // bar below the whole frame gives height 0, not a negative one.
    if (bar < CGRectGetMaxY(visible))
        visible.size.height = std::max<CGFloat>(0, bar - CGRectGetMinY(visible));
    return visible;
}

// The time of the last left mouse-down as the window server counts it.
double lastLeftMouseDownTime()
{
    // Two clocks are read one after the other, so two calls for the same press can differ
    // slightly. Callers compare the results within kSamePress, not for equality. A press 2 s ago
    // at uptime 500 gives 498.
    return platform::dispatch::systemUptime() - EventSource::secondsSinceLastEventType(EventType::LeftMouseDown);
}

bool leftButtonDown()
{
    // Bit 0 is the left button; the other buttons do not count here.
    return Event::pressedMouseButtons() & 1;
}

// One record for all popovers, empty until a monitor has seen its first press.
std::optional<TNQXMarkupPopoverWindow::MouseDownRecord>& mouseDownRecord()
{
    static auto* record = new std::optional<TNQXMarkupPopoverWindow::MouseDownRecord>();   // Main thread; never destroyed.
    return *record;
}

void noteMouseDown(const Event& event)
{
    // An event without a window, or whose window number finds none here, keeps its location as it
    // is, taken as a screen point already.
    auto window = event.windowNumber ? platform::appkit::Window::windowWithWindowNumber(event.windowNumber) : nullptr;
    const CGPoint location = window ? window->convertPointToScreen(event.locationInWindow) : event.locationInWindow;
    mouseDownRecord() = TNQXMarkupPopoverWindow::MouseDownRecord{event.timestamp, location};
}

// A later layout pass for the view: a flex host's deferred pass, another markup view's layout node.
void markForLayout(View* view)
{
    // The host test comes first, so a view that is both a flex host and a QXView gets the host's
    // deferred pass alone. A null view fails both casts and nothing happens.
    if (auto* host = dynamic_cast<QXFlexHostView*>(view))
        host->setNeedsLayout(true);
    else if (auto* markup = dynamic_cast<QXView*>(view))
        markup->vlFlexLayout()->markNeedsLayout();
}

} // namespace

CGPoint TNQXMarkupPopoverWindow::bodyTopLeftOf(CGRect frame) const
{
    // The margins lie between the window's frame and the body, and y grows upwards: a frame at
    // (100, 200) sized 300 by 400 with margins of 10 has its body's top-left at (110, 590).
    return CGPointMake(CGRectGetMinX(frame) + margins().left, CGRectGetMaxY(frame) - margins().top);
}

CGRect TNQXMarkupPopoverWindow::withBodyTopLeft(CGRect frame, CGPoint topLeft) const
{
    // Inverse of bodyTopLeftOf for a frame of any size. Holding (110, 590) with margins of 10
    // while the height goes from 400 to 500 moves the origin's y from 200 to 100, so the window
    // grows downwards under a still corner.
    return CGRectMake(topLeft.x - margins().left, topLeft.y + margins().top - frame.size.height, frame.size.width,
        frame.size.height);
}

bool TNQXMarkupPopoverWindow::popoverFrameAnimating()
{
    // The flag belongs to MarkupFlexHostView and not to one window, so all popovers share it.
    // scheduleFitSettleCheck is what clears it.
    return MarkupFlexHostView::popoverFollowInProgress();
}

void TNQXMarkupPopoverWindow::setPopoverFrameAnimating(bool animating)
{
    MarkupFlexHostView::setPopoverFollowInProgress(animating);
}

CGRect TNQXMarkupPopoverWindow::frameForContentSize(CGSize size)
{
    CGRect frame = QXMarkupPopoverWindow::frameForContentSize(size);
    // Merely asking for a frame can start a hold: under a press inside an attached popover, the
    // answer keeps the body's top-left where it is and changes just the size.
    beginContentDragHold();
    if (auto topLeft = contentDragHoldTopLeft())
        frame = withBodyTopLeft(frame, *topLeft);
    return frame;
}

void TNQXMarkupPopoverWindow::applyFrame(CGRect frame, bool display)
{
    if (animating()) {
        setPopoverFrameAnimating(true);
        scheduleFitSettleCheck(0);
    }
    // A pure move starts no hold, but one already running still pins the frame below.
    if (!CGSizeEqualToSize(frame.size, this->frame().size))
        beginContentDragHold();
    if (auto topLeft = contentDragHoldTopLeft())
        frame = withBodyTopLeft(frame, *topLeft);
    // The screen limit comes after the hold, so it wins when the held corner would push the body
    // off the screen.
    QXMarkupPopoverWindow::applyFrame(keepBodyOnScreen(frame), display);
    // Read back from the window, since the frame it took may differ from the one asked for.
    // reapplyPlacedFrame compares against this size to notice a change that came by another way.
    m_placedFrameSize = this->frame().size;
}

CGRect TNQXMarkupPopoverWindow::keepBodyOnScreen(CGRect frame) const
{
    // Only an attached popover is kept on screen here; one that is torn off, being live-resized or
    // the application's main popover goes where it is put.
    if (!hasTarget() || isTornOff() || inLiveResize() || isApplicationMainPopover())
        return frame;
    // The parent's screen goes before the popover's own, so a popover that reaches over onto a
    // neighbouring screen is pulled back to its parent's.
    auto parent = parentWindow();
    auto screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = this->screen();
    if (!screen)
        return frame;
    const CGRect limit = CGRectInset(belowMenuBar(*screen), 1, 1);
    const CGRect body = bodyForFrame(frame);
    // Right before left and bottom before top: a body larger than the limit ends on its left and top edges.
    CGFloat dx = 0, dy = 0;
    // With limits 1 to 1439, a body from 1400 to 1500 gets dx = -61. A body from 0 to 1500 also
    // gets -61 at first, but its left edge would then be at -61, so the next test replaces dx with
    // 1.
    if (CGRectGetMaxX(body) > CGRectGetMaxX(limit))
        dx = CGRectGetMaxX(limit) - CGRectGetMaxX(body);
    if (CGRectGetMinX(body) + dx < CGRectGetMinX(limit))
        dx = CGRectGetMinX(limit) - CGRectGetMinX(body);
    if (CGRectGetMinY(body) < CGRectGetMinY(limit))
        dy = CGRectGetMinY(limit) - CGRectGetMinY(body);
    if (CGRectGetMaxY(body) + dy > CGRectGetMaxY(limit))
        dy = CGRectGetMaxY(limit) - CGRectGetMaxY(body);
    // The shift is measured on the body and applied to the whole frame, so the margins around it
    // may still reach past the limit.
    return CGRectOffset(frame, dx, dy);
}

void TNQXMarkupPopoverWindow::setFrameTarget(CGRect frame, bool animated)
{
    springForModifiers(*this, animated);
    // During a glide of a detached popover the glide owns the corner; without this, a new target
    // set by a resize step would pull the body away from the glide's path.
    if (m_bodyGlideTopLeft)
        frame = withBodyTopLeft(frame, *m_bodyGlideTopLeft);
    QXMarkupPopoverWindow::setFrameTarget(frame, animated);
    // Asked after the base call, which may be what set the motion going. The settle check then
    // clears the shared flag once things are still.
    if (animating()) {
        setPopoverFrameAnimating(true);
        scheduleFitSettleCheck(0);
    }
}

void TNQXMarkupPopoverWindow::setFrame(CGRect frame, bool display)
{
    auto* motion = motionIfExists();
    // A new size imposed while the motion still runs needs both the layout and the motion brought
    // in line with it; a move alone, or a window at rest, takes the plain path.
    if (!isApplicationMainPopover() && !CGSizeEqualToSize(frame.size, this->frame().size) && motion && motion->moving()) {
        // Laid out for the size now imposed rather than for where the motion is going.
        m_isPlacingImposedSize = true;
        QXMarkupPopoverWindow::setFrame(frame, display);
        m_isPlacingImposedSize = false;
        // The motion would otherwise carry on to its old target and undo the imposed size. The
        // flag is already down here, so the new target is computed under the normal rules.
        motion->setTargetFrame(frameForContentSize(contentBodySize()), QXMotion::kFrameChannels);
    } else {
        QXMarkupPopoverWindow::setFrame(frame, display);
    }
    m_placedFrameSize = this->frame().size;
}

bool TNQXMarkupPopoverWindow::contentLayoutUsesTarget() const
{
    // False while setFrame places an imposed size, which makes the content lay out for the actual
    // frame and not for the motion's target.
    return !m_isPlacingImposedSize && QXMarkupPopoverWindow::contentLayoutUsesTarget();
}

void TNQXMarkupPopoverWindow::vlSetFrame(CGRect frame)
{
    if (auto* motion = motionIfExists(); motion && motion->moving()) {
        // Only the latest frame is kept: several calls before the run loop goes idle end in a
        // single pass to the base class, with the last frame.
        m_pendingSpringFrame = frame;
        installSpringFrameObserver();
        return;
    }
    // An older frame still waiting must go, or the observer would later apply it over this newer
    // one.
    m_pendingSpringFrame.reset();
    QXMarkupPopoverWindow::vlSetFrame(frame);
}

CGRect TNQXMarkupPopoverWindow::vlFrame() const
{
    // Callers read back the frame they just set, even while its application is still waiting for
    // the run loop.
    return m_pendingSpringFrame ? *m_pendingSpringFrame : QXMarkupPopoverWindow::vlFrame();
}

void TNQXMarkupPopoverWindow::installSpringFrameObserver()
{
    if (hasSpringFrameObserver())
        return;
    // The run loop holds the mark with the observer: one it dropped unfired does not block the next.
    auto mark = std::make_shared<int>(0);
    m_springFrameObserver = mark;
    std::weak_ptr<Window> weak = shared_from_this();
    platform::dispatch::RunLoop::main().addObserver(
        [weak, mark]() mutable {
            // Let go before the frame is applied, so that a vlSetFrame made from within can
            // install a new observer.
            mark.reset();
            auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock());
            if (!self || !self->m_pendingSpringFrame)
                return;
            const CGRect frame = *self->m_pendingSpringFrame;
            // Cleared before the base call: vlFrame then answers from the base class again, and a
            // frame queued during the call is not lost.
            self->m_pendingSpringFrame.reset();
            // The base class is called directly. The override would find the motion still moving
            // and queue the same frame again without end.
            self->QXMarkupPopoverWindow::vlSetFrame(frame);
        },
        platform::dispatch::RunLoop::kCommonModes, kSpringFrameObserverOrder, false,
        platform::dispatch::RunLoop::kBeforeWaiting | platform::dispatch::RunLoop::kExit);
}

void TNQXMarkupPopoverWindow::contentSizeDidSettle()
{
    // While the content is being followed its size keeps changing, so the settle is only noted.
    // update() delivers it once the follow is over, and scheduleFollowCheck asks for that update.
    if (isFollowingContent()) {
        m_settleDeferredByFollow = true;
        return;
    }
    m_settleDeferredByFollow = false;
    QXMarkupPopoverWindow::contentSizeDidSettle();
}

void TNQXMarkupPopoverWindow::update()
{
    QXMarkupPopoverWindow::update();
    if (m_settleDeferredByFollow && !isFollowingContent())
        contentSizeDidSettle();
}

void TNQXMarkupPopoverWindow::restoreContentSize(CGSize size)
{
    // Placed at once through applyFrame and not as a motion target, so a held corner and the
    // screen limit still apply.
    applyFrame(frameForContentSize(size), true);
}

// Gliding the body.

void TNQXMarkupPopoverWindow::startBodyGlide(CGSize size, std::function<void(CGSize)> contentFollows, std::function<void()> ended)
{
    // The earlier glide ends first, because its end callback and refit may change the body size
    // read as the start size below.
    finishBodyGlide();
    BodyGlide glide;
    glide.startSize = contentBodySize();
    glide.targetSize = size;
    // The corner is animated only for a detached popover. For an attached one both corners stay
    // empty, and the steps change the size alone.
    if (!(hasTarget() && !isTornOff())) {
        glide.startTopLeft = bodyTopLeftOf(qxFrame());
        glide.targetTopLeft = glideEndTopLeft(size, std::nullopt);
    }
    glide.startTime = CACurrentMediaTime();
    glide.contentFollows = std::move(contentFollows);
    glide.ended = std::move(ended);
    // With reduced motion no display link is made, and runBodyGlide takes a glide without a link
    // as one step straight to the end.
    if (!platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()) {
        std::weak_ptr<Window> weak = shared_from_this();
        auto step = [weak](platform::quartz::DisplayLink&) {
            if (auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock()))
                self->stepBodyGlide();
        };
        auto screen = this->screen() ? this->screen() : Screen::mainScreen();
        glide.link = screen ? screen->displayLink(step) : platform::quartz::DisplayLink::create(60, step);
    }
    runBodyGlide(std::move(glide));
}

void TNQXMarkupPopoverWindow::runBodyGlide(BodyGlide glide)
{
    finishBodyGlide();
    // Read before the move below, which empties the local glide's link.
    const bool oneStep = !glide.link;
    m_bodyGlide = std::move(glide);
    if (oneStep)
        stepBodyGlide();
}

void TNQXMarkupPopoverWindow::stepBodyGlide()
{
    if (!m_bodyGlide)
        return;
    const BodyGlide& glide = *m_bodyGlide;
    // Without a link the progress is 1 from the start, so the single step lands on the target and
    // finishes the glide.
    const double progress
        = glide.link ? std::min(1.0, (CACurrentMediaTime() - glide.startTime) / kBodyGlideDuration) : 1.0;
    // Smooth start and stop: a quarter of the time gives (3 - 0.5) * 0.0625 = 0.156, so a width
    // going from 200 to 400 is 231 after rounding. At 0 and 1 the curve gives exactly 0 and 1.
    const double eased = (3 - 2 * progress) * progress * progress;
    auto along = [eased](double from, double to) { return std::round(from + (to - from) * eased); };
    const CGSize size = CGSizeMake(along(glide.startSize.width, glide.targetSize.width),
        along(glide.startSize.height, glide.targetSize.height));
    // setFrameTarget reads this corner, so it must be up to date before the resize below asks for
    // a new frame.
    if (glide.startTopLeft && glide.targetTopLeft)
        m_bodyGlideTopLeft = CGPointMake(
            along(glide.startTopLeft->x, glide.targetTopLeft->x), along(glide.startTopLeft->y, glide.targetTopLeft->y));
    // The follower may reach back into the window: it runs on a copy.
    if (auto follows = glide.contentFollows)
        follows(size);
    // From here on only locals are read: the follower may have ended the glide, and the reference
    // into m_bodyGlide would then be dangling.
    resizeContentTo(size);
    if (progress >= 1)
        finishBodyGlide();
}

void TNQXMarkupPopoverWindow::finishBodyGlide()
{
    // Safe to call at any time: without a glide it does nothing, which is why drags and new glides
    // call it first without asking.
    if (!m_bodyGlide)
        return;
    // Moved out and cleared before the callback runs, so a callback that asks for the end again
    // finds no glide and cannot recurse.
    BodyGlide glide = std::move(*m_bodyGlide);
    if (glide.link)
        glide.link->invalidate();
    m_bodyGlide.reset();
    m_bodyGlideTopLeft.reset();
    if (glide.ended)
        glide.ended();
    // The resize is closed before the refit, which then measures the payload and corrects a body
    // that differs from it.
    endContentResize(true);
    refitContent();
}

std::function<void(CGSize)> TNQXMarkupPopoverWindow::glideResizingContent()
{
    std::weak_ptr<Window> weak = shared_from_this();
    return [weak](CGSize size) {
        if (auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock()))
            self->resizeContentTo(size);
    };
}

std::function<void()> TNQXMarkupPopoverWindow::glideEndClearingTopLeft()
{
    std::weak_ptr<Window> weak = shared_from_this();
    return [weak] {
        auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock());
        if (!self)
            return;
        // While this corner is set, setFrameTarget pins each target to it, so it goes before the
        // resize ends and the content is refitted.
        self->m_bodyGlideTopLeft.reset();
        self->endContentResize(true);
        self->refitContent();
    };
}

std::function<void()> TNQXMarkupPopoverWindow::glideEndRefitting()
{
    std::weak_ptr<Window> weak = shared_from_this();
    return [weak] {
        auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock());
        if (!self)
            return;
        // Unlike glideEndClearingTopLeft, this leaves m_bodyGlideTopLeft as it is.
        self->endContentResize(true);
        self->refitContent();
    };
}

std::optional<CGPoint> TNQXMarkupPopoverWindow::glideEndTopLeft(CGSize contentSize, std::optional<CGPoint> topLeft)
{
    // An attached popover's top-left is its placement's business.
    if (hasTarget() && !isTornOff())
        return std::nullopt;
    CGRect frame = frameForContentSize(contentSize);
    if (topLeft)
        frame = withBodyTopLeft(frame, *topLeft);
    auto screen = bestScreen(frame, this->screen());
    if (!screen)
        screen = Screen::mainScreen();
    if (!screen)
        return bodyTopLeftOf(frame);
    const CGRect visible = belowMenuBar(*screen);
    // The lower bound is applied last and so wins: on a screen from 0 to 1440 a 300 wide frame at
    // 1300 moves to 1140, while a frame wider than the screen starts at its left edge. Unlike
    // keepBodyOnScreen, this clamps the frame with its margins.
    frame.origin.x = std::max(CGRectGetMinX(visible), std::min(CGRectGetMaxX(visible) - frame.size.width, frame.origin.x));
    frame.origin.y = std::max(CGRectGetMinY(visible), std::min(CGRectGetMaxY(visible) - frame.size.height, frame.origin.y));
    return bodyTopLeftOf(frame);
}

CGSize TNQXMarkupPopoverWindow::payloadFittingSize() const
{
    const CGSize body = contentBodySize();
    const auto& payload = payloadView();
    if (!payload)
        return body;
    const CGSize fitting = payload->fittingSize();
    if (fitting.width >= 1 && fitting.height >= 1)
        return fitting;
    // Markup content lays itself out in a flex host, which Auto Layout knows nothing of: the payload is as large
    // as the host has laid its content out.
    const View* host = dynamic_cast<const QXFlexHostView*>(payload.get());
    // The host may be the payload itself or its single subview; with several subviews none of them
    // stands for the whole size.
    if (!host && payload->subviews().size() == 1 && dynamic_cast<const QXFlexHostView*>(payload->subviews().front().get()))
        host = payload->subviews().front().get();
    const CGSize hosted = host ? host->frame().size : CGSizeZero;
    // A side neither says anything of holds what the body holds: taken as none, the room would grow by the
    // content the body already has, past the screen, and a refit would fold the body up.
    auto side = [](CGFloat constrained, CGFloat laidOut, CGFloat held) {
        // Each side is decided by itself: a fitting size of 0 by 0, a host laid out 320 by 0 and a
        // body of 300 by 200 give 320 by 200.
        if (constrained >= 1)
            return constrained;
        return laidOut >= 1 ? laidOut : held;
    };
    return CGSizeMake(side(fitting.width, hosted.width, body.width), side(fitting.height, hosted.height, body.height));
}

void TNQXMarkupPopoverWindow::refitContent()
{
    if (!payloadView())
        return;
    const CGSize fitting = payloadFittingSize();
    const CGSize body = contentBodySize();
    // The tolerance is wider than the rounding error, so a refit does not cause the next: fitting
    // 300.4 is placed as 300, and the 0.4 left over is ignored.
    if (std::abs(fitting.width - body.width) > 1 || std::abs(fitting.height - body.height) > 1)
        restoreContentSize(CGSizeMake(std::round(fitting.width), std::round(fitting.height)));
}

void TNQXMarkupPopoverWindow::reapplyPlacedFrame()
{
    // With a button down or a motion under way the frame is still meant to change, so nothing is
    // put back yet.
    if (inLiveResize() || animating() || Event::pressedMouseButtons() != 0)
        return;
    const CGRect frame = this->frame();
    if (m_isInWindowDrag) {
        // A drag whose end never came.
        windowDragged(*this, true);
        // An attached popover is left where ending the drag put it; only a detached one gets its
        // earlier frame back.
        if (hasTarget() && !isTornOff())
            return;
        // Ending the drag must not move a detached popover.
        if (!CGRectEqualToRect(this->frame(), frame))
            applyFrame(frame, true);
        return;
    }
    // The size was changed by something other than applyFrame or setFrame, so the frame goes
    // through applyFrame once more to get its limits.
    if (!CGSizeEqualToSize(frame.size, m_placedFrameSize))
        applyFrame(frame, true);
}

// Screens.

std::shared_ptr<Screen> TNQXMarkupPopoverWindow::bestScreen(CGRect rect, const std::shared_ptr<Screen>& fallback) const
{
    std::shared_ptr<Screen> best = fallback;
    double bestArea = fallback ? area(fallback->frame(), rect) : 0;
    for (const auto& screen : Screen::screens()) {
        const double overlap = area(screen->frame(), rect);
        // Strictly greater, so on a tie the fallback, or else the earlier screen in the list,
        // keeps the frame.
        if (overlap > bestArea) {
            best = screen;
            bestArea = overlap;
        }
    }
    if (bestArea > 0)
        return best;
    // Reached when the rectangle touches no screen at all, for instance after a display was
    // unplugged.
    return fallback ? fallback : screen();
}

CGSize TNQXMarkupPopoverWindow::availableScreenSize() const
{
    auto screen = bestScreen(frame(), this->screen());
    if (!screen)
        screen = Screen::mainScreen();
    if (!screen)
        return frame().size;
    return belowMenuBar(*screen).size;
}

CGSize TNQXMarkupPopoverWindow::maxContentSize(CGSize contentSize) const
{
    const CGSize available = availableScreenSize();
    const CGSize body = contentBodySize();
    const CGSize fitting = payloadFittingSize();
    // Takes off what surrounds the content: the frame around the body, then the payload around the
    // content. With 1440 available, a frame of 320 around a body of 300, and a payload of 300
    // around content of 280, the content may be 1400 wide.
    return CGSizeMake(available.width - (frame().size.width - body.width) - (fitting.width - contentSize.width),
        available.height - (frame().size.height - body.height) - (fitting.height - contentSize.height));
}

CGRect TNQXMarkupPopoverWindow::constrainFrameRect(CGRect frame, const std::shared_ptr<Screen>& screen) const
{
    // While the user's move is still flagged the base class alone decides. sendEvent calls
    // keepPinnedOnScreen after the mouse-up has cleared that flag, so the menu bar limit applies
    // then.
    if (!isPinned() || TNWindowExchanges::wasMovedByUser(*this))
        return QXMarkupPopoverWindow::constrainFrameRect(frame, screen);
    auto best = bestScreen(frame, screen);
    CGRect constrained = QXMarkupPopoverWindow::constrainFrameRect(frame, best);
    if (best) {
        const CGRect limit = CGRectInset(belowMenuBar(*best), 1, 1);
        // Only the origin moves and the size stays: a top at 890 under a limit of 874 lowers the
        // window by 16.
        if (CGRectGetMaxY(constrained) > CGRectGetMaxY(limit))
            constrained.origin.y -= CGRectGetMaxY(constrained) - CGRectGetMaxY(limit);
    }
    return constrained;
}

void TNQXMarkupPopoverWindow::keepPinnedOnScreen()
{
    if (!isPinned())
        return;
    // After a drag the server's frame is the one to correct, and a size of 1 or less is taken as
    // no usable answer.
    const CGRect server = TNWindowExchanges::serverFrame(*this);
    if (!(server.size.width > 1 && server.size.height > 1))
        return;
    const CGRect constrained = constrainFrameRect(server, screen());
    // Differences of up to half a point are left alone, so rounding does not cause a needless
    // move.
    if (std::abs(constrained.origin.x - server.origin.x) > 0.5 || std::abs(constrained.origin.y - server.origin.y) > 0.5)
        setFrame(constrained, true);
}

// Holding the body during a press.

void TNQXMarkupPopoverWindow::recordMouseDowns()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // Kept for the process: every popover reads the record.
    static auto* monitors = new std::vector<std::shared_ptr<platform::appkit::EventMonitor>>();
    // Two monitors are needed: a global one sees only the presses that go to other applications, a
    // local one only those sent to this one.
    monitors->push_back(
        Event::addGlobalMonitorForEventsMatchingMask(platform::appkit::kEventMaskLeftMouseDown, [](const Event& event) {
            noteMouseDown(event);
        }));
    monitors->push_back(Event::addLocalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskLeftMouseDown, [](const Event& event) -> std::optional<Event> {
            noteMouseDown(event);
            // Passing the event back lets it go on to its window; the monitor only watches.
            return event;
        }));
}

const std::optional<TNQXMarkupPopoverWindow::MouseDownRecord>& TNQXMarkupPopoverWindow::lastLeftMouseDown()
{
    return mouseDownRecord();
}

void TNQXMarkupPopoverWindow::beginContentDragHold()
{
    // No hold while a body drag starts or a glide runs, since those move the corner themselves,
    // and none over a hold that is still valid. contentDragHoldTopLeft also drops a stale hold
    // here, so a new press can start its own.
    if (m_isStartingBodyDrag || m_bodyGlide || contentDragHoldTopLeft() || !hasTarget() || isTornOff() || inLiveResize()
        || isApplicationMainPopover())
        return;
    const double press = lastLeftMouseDownTime();
    // An editor's resize drag holds the body wherever the pointer is; any other press must be down
    // now and have begun inside the frame.
    if (!m_editorResizeDragging) {
        if (!leftButtonDown())
            return;
        const auto& record = mouseDownRecord();
        // The recorded place counts only if it belongs to the current press: a record at 498.02
        // matches a press at 498.00, one at 497.00 does not. Without a match the pointer's present
        // place stands in.
        const CGPoint location
            = record && std::abs(record->timestamp - press) <= kSamePress ? record->location : Event::mouseLocation();
        if (!CGRectContainsPoint(frame(), location))
            return;
    }
    m_contentDragHold = ContentDragHold{press, bodyTopLeftOf(frame())};
    installContentDragEndMonitors();
}

std::optional<CGPoint> TNQXMarkupPopoverWindow::contentDragHoldTopLeft()
{
    if (!m_contentDragHold)
        return std::nullopt;
    if (hasTarget() && !isTornOff() && !inLiveResize() && !isApplicationMainPopover()
        && std::abs(lastLeftMouseDownTime() - m_contentDragHold->press) <= kSamePress) {
        // The up went by unseen (it came before the monitors): let the hold go at the next turn.
        if (!leftButtonDown() && !m_editorResizeDragging) {
            std::weak_ptr<Window> weak = shared_from_this();
            platform::dispatch::Queue::main()->async([weak] {
                if (auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock()))
                    self->endContentDragHold();
            });
        }
        // The corner still holds for this call even if the release above was just queued, so the
        // layout under way sees one answer throughout.
        return m_contentDragHold->topLeft;
    }
    // Another press, a detach or a live resize: the hold is stale.
    m_contentDragHold.reset();
    return std::nullopt;
}

void TNQXMarkupPopoverWindow::installContentDragEndMonitors()
{
    // Monitors left over from a stale hold serve the new one too, as they end whichever hold
    // exists at the mouse-up.
    if (!m_contentDragEndMonitors.empty())
        return;
    std::weak_ptr<Window> weak = shared_from_this();
    auto end = [weak] {
        if (auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock()))
            self->endContentDragHold();
    };
    m_contentDragEndMonitors.push_back(Event::addGlobalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskLeftMouseUp, [end](const Event&) { end(); }));
    m_contentDragEndMonitors.push_back(Event::addLocalMonitorForEventsMatchingMask(
        platform::appkit::kEventMaskLeftMouseUp, [end](const Event& event) -> std::optional<Event> {
            end();
            return event;
        }));
}

void TNQXMarkupPopoverWindow::removeContentDragEndMonitors()
{
    // Taken first: removing runs no handler, but a handler may be what called this.
    auto monitors = std::move(m_contentDragEndMonitors);
    // A moved-from vector has no guaranteed content; clearing it makes the empty test in
    // installContentDragEndMonitors reliable.
    m_contentDragEndMonitors.clear();
    for (const auto& monitor : monitors)
        Event::removeMonitor(monitor);
}

void TNQXMarkupPopoverWindow::endContentDragHold()
{
    // Removed even when the hold has already been dropped as stale, or the monitors would stay
    // installed.
    removeContentDragEndMonitors();
    if (!m_contentDragHold)
        return;
    // Dropped before the new target is computed, or frameForContentSize would still pin the body
    // to the held corner.
    m_contentDragHold.reset();
    if (isShown() && hasTarget() && !isTornOff() && !inLiveResize() && !isApplicationMainPopover())
        setFrameTarget(frameForContentSize(contentBodySize()), true);
}

// Following the content and settling.

void TNQXMarkupPopoverWindow::scheduleFollowCheck()
{
    std::weak_ptr<Window> weak = shared_from_this();
    platform::dispatch::Queue::main()->after(delayOf(kFollowQuiet), [weak] {
        auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock());
        if (!self)
            return;
        // Each report postpones the end: one made 20 ms after the check was queued is only about
        // 13 ms old when the check runs, so another full wait follows.
        if (self->isFollowingContent() && CACurrentMediaTime() - self->lastContentFollow() < kFollowQuiet) {
            self->scheduleFollowCheck();
            return;
        }
        // Switched off before the layout marks, so the pass they ask for runs as an ordinary one
        // and picks up what the follow left out.
        self->setFollowingContent(false);
        markForLayout(self->contentView().get());
        markForLayout(self->payloadView().get());
        self->m_followRegionRoots.reset();
        // The settle held back meanwhile comes with the windows' next update.
        if (self->m_settleDeferredByFollow)
            platform::appkit::Application::shared().setWindowsNeedUpdate(true);
    });
}

void TNQXMarkupPopoverWindow::scheduleFitSettleCheck(double delay)
{
    // One check at a time: applyFrame and setFrameTarget ask on every frame of a motion, and the
    // pending check serves them all.
    if (m_fitSpringSettleCheckScheduled)
        return;
    m_fitSpringSettleCheckScheduled = true;
    std::weak_ptr<Window> weak = shared_from_this();
    platform::dispatch::Queue::main()->after(delayOf(delay), [weak] {
        auto self = std::static_pointer_cast<TNQXMarkupPopoverWindow>(weak.lock());
        if (self && (self->animating() || self->isFollowingContent())) {
            // Lowered first, or the guard at the top would turn the repeat away and the shared
            // flag would never be cleared.
            self->m_fitSpringSettleCheckScheduled = false;
            self->scheduleFitSettleCheck(kSettleRecheck);
            return;
        }
        if (self)
            self->m_fitSpringSettleCheckScheduled = false;
        // This part runs even if the popover is gone: the flag is shared, and left set it would
        // make the other popovers look as if they were animating.
        const bool animated = popoverFrameAnimating();
        setPopoverFrameAnimating(false);
        // A boundary still moving flushes them itself when it stops.
        if (animated && !MarkupFlexHostView::boundaryMoveInProgress()) {
            MarkupFlexHostView::flushDeferredLayerRedisplays();
            MarkupFlexHostView::clearDeferredLayerRedisplays();
        }
    });
}

std::vector<std::shared_ptr<View>> TNQXMarkupPopoverWindow::flexRegionRoots(bool mayRemember)
{
    std::vector<std::shared_ptr<View>> roots;
    if (m_followRegionRoots) {
        for (const WeakView& held : *m_followRegionRoots) {
            auto view = held.view.lock();
            // A remembered root that has died or moved to another window is skipped. Roots added
            // since the list was made are not found until it is dropped.
            if (view && view->window().get() == this)
                roots.push_back(std::move(view));
        }
        // A caller that may not remember uses the list one last time, and the next call walks the
        // views afresh.
        if (!mayRemember)
            m_followRegionRoots.reset();
        return roots;
    }
    if (!contentView())
        return roots;
    vlForViewAndSubviews(*contentView(), [&roots](View& view) {
        auto* markup = dynamic_cast<QXView*>(&view);
        if (!markup || !markup->vlIsFlexDriver())
            return;
        // A region's root: no markup parent lays it out in a flex layout of its own.
        auto parent = markup->vlParent();
        if (!parent || !markup->vlFlexLayout()->parent())
            roots.push_back(view.shared_from_this());
    });
    if (mayRemember) {
        m_followRegionRoots.emplace();
        for (const auto& root : roots)
            m_followRegionRoots->push_back(WeakView{root});
    }
    return roots;
}

void TNQXMarkupPopoverWindow::invalidateContentLayout()
{
    const double now = CACurrentMediaTime();
    auto* host = dynamic_cast<MarkupFlexHostView*>(payloadView().get());
    // The walk through all subviews is costly during a follow or a moving boundary, when this runs
    // again and again, so only then are the roots kept.
    const bool mayRemember = isFollowingContent() || (host && host->synchronizeLayoutToBoundaryWhileMoving());
    // The age is checked before flexRegionRoots, which uses whatever list exists: last used at
    // 10.0, it is dropped at 11.5 but used once more at 10.5.
    if (mayRemember)
        m_followRegionRootsUsed = now;
    else if (m_followRegionRoots && now - m_followRegionRootsUsed > kRootsKeptFor)
        m_followRegionRoots.reset();
    for (const auto& root : flexRegionRoots(mayRemember)) {
        // The static cast holds because flexRegionRoots collects only views that passed the
        // dynamic cast to QXView.
        auto* markup = static_cast<QXView*>(root.get());
        markup->vlFlexLayout()->forceMarkNeedsLayout();
        // The platform here has no separate constraints pass to ask for: a host's layout pass resolves them.
        if (auto* flexHost = dynamic_cast<QXFlexHostView*>(markup))
            flexHost->setNeedsLayout(true);
    }
}

// TNQXEffectNodeHostView: the popover window and an Audio Unit editor resizing each other: the window's resize
// hooks, live resizes, the content following the window, window-edge drags, the double-click zoom and the editor's
// own corner drags, eased on a display link and settled by timers.
#include "TNQXEffectNodeHostView.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Uptime.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXMarkupAxis.h"
#include "TNQXMarkupPopoverWindow.h"
#include "VLAURemoteViewCoding.h"
#include "frmks/Farunit/src/Editor/VLAUEditorResizing.h"

namespace {

// Keeps the popover's body and the editor at matching sizes, whichever of the two changes first.
// An editor that may resize from its corner is sent changes as a corner drag and reports back,
// through cornerDragDidTakeSize, the change it took; other editors are given a size directly. A
// corner session opens in cornerDragChange or zoomFromCorner, which store an end callback, and
// closes in endCornerDrag, which clears the timers, the display link and the shared m_tileCorner
// state. Changes are measured from the start of a drag or zoom, not from the previous step, so
// rounding and skipped steps do not add up.
constexpr double kCornerZoomDuration = 0.3;
constexpr double kCornerZoomTick = 1.0 / 60;

// Both axes must pass and the limit itself counts, so a tolerance of 0 asks for exact equality.
bool within(CGSize a, CGSize b, double tolerance)
{
    return std::abs(a.width - b.width) <= tolerance && std::abs(a.height - b.height) <= tolerance;
}

// An empty optional matches no size, so the first change of a session is not mistaken for a
// repeat.
bool sameSize(const std::optional<CGSize>& a, CGSize b)
{
    return a && a->width == b.width && a->height == b.height;
}

// Halves away from zero.
CGSize roundedAway(CGSize size)
{
    return CGSizeMake(std::round(size.width), std::round(size.height));
}

CGSize plus(CGSize a, CGSize b)
{
    return CGSizeMake(a.width + b.width, a.height + b.height);
}

CGSize minus(CGSize a, CGSize b)
{
    return CGSizeMake(a.width - b.width, a.height - b.height);
}

// The first firing comes after seconds, later ones at repeat intervals, all on the main queue.
// Callers store the result, because they cancel it through that pointer.
std::shared_ptr<platform::dispatch::Timer> startTimer(double seconds, double repeat, std::function<void()> fire)
{
    using namespace std::chrono;
    auto timer = platform::dispatch::Timer::create(platform::dispatch::Queue::main());
    timer->setHandler(std::move(fire));
    const auto interval = duration_cast<platform::dispatch::Duration>(duration<double>(repeat));
    timer->schedule(platform::dispatch::MonotonicClock::now() + duration_cast<platform::dispatch::Duration>(duration<double>(seconds)),
        interval);
    return timer;
}

} // namespace

void TNQXEffectNodeHostView::configureWindowForRemoteView()
{
    auto remote = remoteContainer();
    auto popover = editorPopoverWindow();
    if (!remote || !popover)
        return;
    const bool corner = remote->audioUnitViewMayResizeFromCorner();
    // Corner resizing counts as both axes, even when the editor reports neither. An editor that
    // only resizes horizontally gives x, and one with nothing to offer gives empty axes.
    const bool horizontal = remote->audioUnitViewCanResizeHorizontally() || corner;
    const bool vertical = remote->audioUnitViewCanResizeVertically() || corner;
    const QXMarkupAxis axes = horizontal && vertical ? QXMarkupAxis::both
        : horizontal                                 ? QXMarkupAxis::x
        : vertical                                   ? QXMarkupAxis::y
                                                     : QXMarkupAxis {};
    popover->setContentResizeAxes(axes);
    popover->setTileResizeAxes(axes);
    popover->updateResizable();
    popover->setContentZoomsAfterTile(nullptr);
    // The popover stores these handlers, so they hold the host weakly and do nothing, or pass the
    // change through, once it is gone.
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    popover->setContentFollowsAfterResize([weak] {
        if (auto host = weak.lock())
            host->contentFollowsWindow();
    });
    popover->setContentFollowsTileFrame([weak](std::optional<CGSize> change) {
        if (auto host = weak.lock())
            host->followTileFrame(change);
    });
    // The handler is cleared rather than left alone, so one set by an earlier call does not
    // outlive the editor it was meant for.
    if (axes.isEmpty()) {
        popover->setContentResizeHandler(nullptr);
    } else {
        popover->setContentResizeHandler([weak](CGSize change) {
            auto host = weak.lock();
            return host ? host->liveResizeChange(change) : change;
        });
    }
    popover->setBodyDoubleClickHandler([weak](const platform::appkit::Event& event) {
        auto host = weak.lock();
        return host && host->zoomOnDoubleClick(event);
    });
}

// MARK: - Live resizes

void TNQXEffectNodeHostView::viewWillStartLiveResize()
{
    QXDrawView::viewWillStartLiveResize();
    // The glide is finished before the editor's size is read below; otherwise the starting size
    // would be one from the middle of the glide.
    if (auto popover = editorPopoverWindow())
        popover->finishBodyGlide();
    // A resize by hand makes the remembered size out of date, so the next double-click zooms
    // afresh instead of restoring.
    m_zoomRestore.reset();
    auto remote = remoteContainer();
    if (remote && (remote->audioUnitViewCanResizeHorizontally() || remote->audioUnitViewCanResizeVertically()))
        m_liveResizeStartSize = remote->audioUnitViewFrameSize();
    else
        m_liveResizeStartSize.reset();
}

// Returns the change the editor really took, not the one asked for. From a start of 400 x 300, a
// change of 50 x 20 asks for 450 x 320; if the editor then reports 430 x 320, the answer is 30 x
// 20.
CGSize TNQXEffectNodeHostView::liveResizeChange(CGSize change)
{
    auto remote = remoteContainer();
    if (!remote)
        return change;
    if (remote->audioUnitViewMayResizeFromCorner())
        return remote->dragAudioUnitViewCornerBy(change);
    if (m_liveResizeStartSize) {
        remote->resizeAudioUnitViewDuringLiveResize(plus(*m_liveResizeStartSize, change));
        return minus(remote->audioUnitViewFrameSize(), *m_liveResizeStartSize);
    }
    return change;
}

void TNQXEffectNodeHostView::viewDidEndLiveResize()
{
    QXDrawView::viewDidEndLiveResize();
    // An open corner session makes the same closing call itself, in endCornerDrag, once the editor
    // has settled.
    if (cornerDragActive())
        return;
    if (auto remote = remoteContainer())
        remote->endAudioUnitViewCornerDragWaiting(true);
}

// MARK: - The content following the window

void TNQXEffectNodeHostView::windowFrameDidResize()
{
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    // Queued rather than called here, so that the work runs after the current frame change has
    // unwound.
    platform::dispatch::Queue::main()->async([weak] {
        if (auto host = weak.lock())
            host->contentFollowsWindow();
    });
}

void TNQXEffectNodeHostView::contentFollowsWindow()
{
    auto popover = editorPopoverWindow();
    auto remote = remoteContainer();
    // During a glide the editor is sized by the glide's own contentFollows, and a second resize
    // from here would compete with it.
    if (!popover || !popover->isVisible() || popover->bodyGlide())
        return;
    popover->reapplyPlacedFrame();
    // In each of these states the body's size is still in motion, so a mismatch with the payload
    // says nothing yet. The placed frame above is reapplied regardless.
    if (popover->inLiveResize() || TNQXMarkupPopoverWindow::popoverFrameAnimating() || userIsResizing() || popover->isInWindowDrag())
        return;
    if (!remote || !(remote->audioUnitViewCanResizeHorizontally() || remote->audioUnitViewCanResizeVertically()))
        return;
    const CGSize body = popover->contentBodySize();
    const CGSize fitting = popover->payloadFittingSize();
    // Agreement to within a point is the resting state. The size kept here is what later calls use
    // to tell which side moved.
    if (within(fitting, body, 1)) {
        m_settledFittingSize = fitting;
        return;
    }
    // A payload that no longer has its settled size changed by itself, and the editor must not be
    // resized to undo that. Without a settled size there is nothing to compare, so the editor is
    // left alone too.
    if (!m_settledFittingSize || !within(fitting, *m_settledFittingSize, 1))
        return;
    // The payload stayed as it settled: the body was resized from outside, and the editor follows it.
    m_zoomRestore.reset();
    // The payload can be larger than the editor, so the difference is added to the editor's size
    // instead of giving it the body's. With a body of 500 x 340, a payload of 460 x 340 and an
    // editor of 440 x 300, the editor is asked for 480 x 300.
    remote->resizeAudioUnitView(plus(remote->audioUnitViewFrameSize(), minus(body, fitting)));
    remeasure();
    popover->endContentResize(true);
    popover->refitContent();
    // Measured again after the refit, because the editor may not have taken the size it was asked
    // for.
    m_settledFittingSize = popover->payloadFittingSize();
}

// MARK: - Window-edge drags

void TNQXEffectNodeHostView::followTileFrame(std::optional<CGSize> change)
{
    auto remote = remoteContainer();
    if (!remote)
        return;
    if (remote->audioUnitViewMayResizeFromCorner()) {
        // An empty change marks the end of the drag and is passed on as a zero change with ended
        // set.
        cornerDragChange(change.value_or(CGSizeZero), !change);
        return;
    }
    if (!change) {
        // Dropping the start size lets the next drag capture a new one.
        m_tileStartViewSize.reset();
        remote->setIsPlayingResize(false);
        remeasure();
        return;
    }
    // Only the first change captures the editor's size. Changes of 10 and then 25 therefore lead
    // to the start plus 25, not plus 35.
    if (!m_tileStartViewSize) {
        m_tileStartViewSize = remote->audioUnitViewFrameSize();
        remote->setIsPlayingResize(true);
    }
    remote->resizeAudioUnitViewDuringLiveResize(plus(*m_tileStartViewSize, *change));
}

// MARK: - The double-click zoom

bool TNQXEffectNodeHostView::zoomOnDoubleClick(const platform::appkit::Event& event)
{
    auto popover = editorPopoverWindow();
    auto remote = remoteContainer();
    if (!popover || !remote || !remote->audioUnitViewResizesSomeWay())
        return false;
    // Only in the chrome above the editor.
    const CGPoint inHost = convertPointFromView(event.locationInWindow, nullptr);
    if (!(inHost.y < CGRectGetMinY(bounds())))
        return false;
    // The click is reported as handled, so that it neither starts a second zoom nor goes on as an
    // ordinary double-click.
    if (cornerDragActive())
        return true;
    // Finished first, so that the body and frame read below are end sizes.
    popover->finishBodyGlide();

    // The payload fills the body.
    const CGSize payloadSize = popover->contentBodySize();
    const CGRect frame = popover->frame();
    const QXEdgeInsets& margins = popover->tnMargins();
    CGSize target;
    std::optional<CGPoint> keptTopLeft;
    // The remembered size is also the toggle: without one this click zooms to fill the screen,
    // with one it goes back and forgets it.
    if (!m_zoomRestore) {
        const CGSize room = popover->availableScreenSize();
        // The chrome is what the frame has beyond the body. With room for 1400 x 900, a frame of
        // 520 x 400 and a body of 500 x 340, the chrome is 20 x 60 and the zoomed body 1380 x 840.
        const CGSize chrome = minus(frame.size, popover->contentBodySize());
        const CGSize zoomed = CGSizeMake(std::floor(room.width - chrome.width), std::floor(room.height - chrome.height));
        const bool corner = remote->audioUnitViewMayResizeFromCorner();
        // An axis the editor cannot resize keeps its present length.
        target = CGSizeMake(corner || remote->audioUnitViewCanResizeHorizontally() ? zoomed.width : payloadSize.width,
            corner || remote->audioUnitViewCanResizeVertically() ? zoomed.height : payloadSize.height);
        // Screen y grows upward, so the body's top is the frame's maximum y less the top margin.
        m_zoomRestore = ZoomRestore {payloadSize, CGPointMake(CGRectGetMinX(frame) + margins.left, CGRectGetMaxY(frame) - margins.top)};
    } else {
        target = m_zoomRestore->bodySize;
        keptTopLeft = m_zoomRestore->topLeft;
        m_zoomRestore.reset();
    }
    const std::optional<CGPoint> topLeft = keptTopLeft ? keptTopLeft : popover->glideEndTopLeft(target, std::nullopt);

    if (remote->audioUnitViewMayResizeFromCorner()) {
        zoomFromCorner(payloadSize, target);
        return true;
    }
    remote->setIsPlayingResize(true);
    const CGSize editorStart = remote->audioUnitViewFrameSize();
    const CGSize bodyStart = popover->contentBodySize();
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    TNQXMarkupPopoverWindow::BodyGlide glide;
    glide.startSize = bodyStart;
    glide.targetSize = target;
    // Start and target are the same point, so the body's top-left corner stays put and only the
    // size changes.
    if (topLeft) {
        glide.startTopLeft = topLeft;
        glide.targetTopLeft = topLeft;
    }
    glide.startTime = CACurrentMediaTime();
    // The editor changes by as much as the body does. If they start at 480 x 300 and 500 x 340, a
    // body of 700 x 440 gives an editor of 680 x 400.
    glide.contentFollows = [weak, editorStart, bodyStart](CGSize size) {
        auto host = weak.lock();
        auto container = host ? host->remoteContainer() : nullptr;
        if (container)
            container->resizeAudioUnitViewDuringLiveResize(plus(editorStart, minus(size, bodyStart)));
    };
    std::weak_ptr<TNQXMarkupPopoverWindow> weakPopover = popover;
    glide.ended = [weak, weakPopover] {
        auto host = weak.lock();
        if (!host)
            return;
        if (auto container = host->remoteContainer())
            container->setIsPlayingResize(false);
        host->remeasure();
    };
    // Reduce Motion: the glide completes in its first step.
    if (!platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()) {
        glide.link = platform::quartz::DisplayLink::create(60, [weakPopover](platform::quartz::DisplayLink&) {
            if (auto window = weakPopover.lock())
                window->stepBodyGlide();
        });
    }
    popover->runBodyGlide(std::move(glide));
    return true;
}

// MARK: - Corner drags

void TNQXEffectNodeHostView::cornerDragChange(CGSize change, bool ended)
{
    auto remote = remoteContainer();
    auto popover = editorPopoverWindow();
    if (!remote || !popover)
        return;
    if (ended) {
        // An end without a session, or a second one while settling, is ignored; the settle timer
        // is already running in the latter case.
        if (m_tileCornerSettling || !cornerDragActive())
            return;
        // The last change held back while the button was down goes out now, so the editor learns
        // the final size.
        if (m_pendingTileCornerChange) {
            (void)remote->dragAudioUnitViewCornerBy(*m_pendingTileCornerChange);
            m_tileCornerSentChange = m_pendingTileCornerChange;
            m_pendingTileCornerChange.reset();
        }
        m_tileCornerSettling = true;
        restartCornerSettleTimer(kCornerSettleDelay);
        return;
    }
    if (!cornerDragActive()) {
        if (change.width == 0 && change.height == 0)
            return;
        m_zoomRestore.reset();
        // The frame already includes the change when it arrives, so it is taken off again. A frame
        // of 620 x 400 with a change of 20 x 0 started at 600 x 400.
        m_tileCornerStartFrameSize = minus(popover->frame().size, change);
        m_tileCornerTaken = CGSizeZero;
        m_tileCornerShown = CGSizeZero;
        std::weak_ptr<TNQXEffectNodeHostView> weak = self();
        m_tileCornerDragEnd = [weak] {
            if (auto host = weak.lock())
                host->endCornerDrag();
        };
    }
    // The window is put back to the size shown so far, as it may only grow with what the editor
    // takes. This also refreshes the held change compared next.
    applyTileFrame();
    // A change equal to the held one is the size applyTileFrame itself set, and one equal to the
    // sent one has already reached the editor.
    if (sameSize(m_tileCornerHeldChange, change) || sameSize(m_tileCornerSentChange, change))
        return;
    if (platform::appkit::Event::pressedMouseButtons() == 0) {
        (void)remote->dragAudioUnitViewCornerBy(change);
        m_tileCornerSentChange = change;
        m_pendingTileCornerChange.reset();
    } else {
        // While a button is down only the newest change is kept, each one replacing the last.
        m_pendingTileCornerChange = change;
    }
}

void TNQXEffectNodeHostView::cornerDragDidTakeSize(const platform::observation::Notification& notice)
{
    const platform::foundation::Dictionary* info = notice.userInfo.dictionary();
    const platform::foundation::Value* entry = info ? info->find(VLAUViewAudioUnitCornerDragChangeKey) : nullptr;
    const std::optional<CGSize> decoded = entry ? VLAURemoteViewDecodeSize(*entry) : std::nullopt;
    // A missing entry or a value that is not finite is dropped here, since it would otherwise
    // spread through the easing into the window's frame.
    if (!decoded || !std::isfinite(decoded->width) || !std::isfinite(decoded->height))
        return;
    const CGSize taken = *decoded;
    if (!cornerDragActive()) {
        // The editor's own corner, dragged inside it: the window follows the editor's new size.
        remeasure();
        if (auto popover = editorPopoverWindow())
            popover->refitContent();
        return;
    }
    // Set only for a zoom, which leaves m_tileCornerStartFrameSize empty, so the frame is driven
    // either by this or by applyTileFrame.
    if (m_cornerZoomFollow)
        m_cornerZoomFollow(taken);
    m_tileCornerTaken = taken;
    if (m_tileCornerStartFrameSize)
        applyTileFrame();
    // Each size taken while settling pushes the end back, so the session closes only after the
    // editor has been quiet for that long.
    if (m_tileCornerSettling)
        restartCornerSettleTimer(kCornerSettleAfterTake);
}

void TNQXEffectNodeHostView::applyTileFrame()
{
    auto popover = editorPopoverWindow();
    // Setting the frame can lead back here through the window's resize hooks; the flag stops that
    // inner call.
    if (m_isHoldingTileFrame || !m_tileCornerStartFrameSize || !popover)
        return;
    m_isHoldingTileFrame = true;
    // One link runs at a time, and only while the shown change differs from the taken one.
    if (!m_tileCornerLink && !within(m_tileCornerTaken, m_tileCornerShown, 0)) {
        std::weak_ptr<TNQXEffectNodeHostView> weak = self();
        m_tileCornerLink = platform::quartz::DisplayLink::create(60, [weak](platform::quartz::DisplayLink&) {
            if (auto host = weak.lock())
                host->easeTileFrame();
        });
        m_tileCornerLinkTime = CACurrentMediaTime();
    }
    const CGSize wanted = roundedAway(plus(*m_tileCornerStartFrameSize, m_tileCornerShown));
    // Taken from the rounded frame, so that it matches the change the window reports for it. A
    // start of 600 x 400 with 12.4 x 0 shown gives a frame of 612 x 400 and a held change of 12 x
    // 0.
    m_tileCornerHeldChange = minus(wanted, *m_tileCornerStartFrameSize);
    const CGRect frame = popover->frame();
    if (!within(wanted, frame.size, 0.5)) {
        // The window keeps its centre. At x 100 and 600 wide the middle is 400, so a width of 612
        // moves x to 94.
        const CGPoint origin = CGPointMake(std::round(CGRectGetMidX(frame) - wanted.width / 2),
            std::round(CGRectGetMidY(frame) - wanted.height / 2));
        popover->setFrame(CGRectMake(origin.x, origin.y, wanted.width, wanted.height), true);
    }
    m_isHoldingTileFrame = false;
}

void TNQXEffectNodeHostView::easeTileFrame()
{
    const double now = CACurrentMediaTime();
    // The share of the gap closed depends on elapsed time, not on the number of frames. After one
    // kCornerEaseTime it is about 0.63, so a gap of 100 shrinks to about 37.
    const double factor = 1 - std::exp(-(now - m_tileCornerLinkTime) / kCornerEaseTime);
    m_tileCornerLinkTime = now;
    m_tileCornerShown.width += (m_tileCornerTaken.width - m_tileCornerShown.width) * factor;
    m_tileCornerShown.height += (m_tileCornerTaken.height - m_tileCornerShown.height) * factor;
    // An exponential ease never quite arrives. Without this snap the exact comparison below would
    // keep the link running long after the motion could be seen.
    if (within(m_tileCornerShown, m_tileCornerTaken, 1))
        m_tileCornerShown = m_tileCornerTaken;
    if (within(m_tileCornerShown, m_tileCornerTaken, 0) && m_tileCornerLink) {
        m_tileCornerLink->invalidate();
        m_tileCornerLink.reset();
    }
    applyTileFrame();
}

void TNQXEffectNodeHostView::restartCornerSettleTimer(double seconds)
{
    // Only the latest deadline counts, so the earlier timer must not fire.
    if (m_tileCornerDragEndTimer)
        m_tileCornerDragEndTimer->cancel();
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    m_tileCornerDragEndTimer = startTimer(seconds, 0, [weak] {
        auto host = weak.lock();
        if (!host || !host->m_tileCornerDragEnd)
            return;
        // The callback is emptied before it runs, so the session ends once even if
        // endCornerDragAtOnce is called later.
        auto end = std::exchange(host->m_tileCornerDragEnd, nullptr);
        end();
    });
}

// Both callers have already emptied m_tileCornerDragEnd, which is why it is not cleared here.
void TNQXEffectNodeHostView::endCornerDrag()
{
    if (m_tileCornerDragEndTimer) {
        m_tileCornerDragEndTimer->cancel();
        m_tileCornerDragEndTimer.reset();
    }
    // A zoom can be ended partway, with its timer still ticking.
    if (m_cornerZoomTimer) {
        m_cornerZoomTimer->cancel();
        m_cornerZoomTimer.reset();
    }
    m_cornerZoom.reset();
    m_cornerZoomFollow = nullptr;
    if (auto remote = remoteContainer())
        remote->endAudioUnitViewCornerDragWaiting(true);
    m_pendingTileCornerChange.reset();
    m_tileCornerSettling = false;
    m_tileCornerStartFrameSize.reset();
    m_tileCornerTaken = CGSizeZero;
    m_tileCornerHeldChange.reset();
    m_tileCornerSentChange.reset();
    m_tileCornerShown = CGSizeZero;
    if (m_tileCornerLink) {
        m_tileCornerLink->invalidate();
        m_tileCornerLink.reset();
    }
    // The popover is refitted only after the new measurement, so that it fits the size the editor
    // ended with.
    remeasure();
    if (auto popover = editorPopoverWindow()) {
        popover->endContentResize(true);
        popover->refitContent();
    }
}

// Closes the session without waiting for the editor to settle, and does nothing when none is open.
void TNQXEffectNodeHostView::endCornerDragAtOnce()
{
    if (m_tileCornerDragEndTimer) {
        m_tileCornerDragEndTimer->cancel();
        m_tileCornerDragEndTimer.reset();
    }
    if (auto end = std::exchange(m_tileCornerDragEnd, nullptr))
        end();
}

// A zoom of an editor that resizes from its corner: its corner is dragged toward the target over 0.3 s, and the body
// follows what the editor takes.
void TNQXEffectNodeHostView::zoomFromCorner(CGSize from, CGSize target)
{
    auto popover = editorPopoverWindow();
    if (!popover)
        return;
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    std::weak_ptr<TNQXMarkupPopoverWindow> weakPopover = popover;
    // The taken change counts from the start of the zoom, so it is added to the first body size
    // and not to the present one.
    m_cornerZoomFollow = [weakPopover, from](CGSize taken) {
        if (auto window = weakPopover.lock())
            window->resizeContentTo(plus(from, taken));
    };
    m_tileCornerDragEnd = [weak] {
        if (auto host = weak.lock())
            host->endCornerDrag();
    };
    // The change is the whole way to go: from 500 x 340 to 1380 x 840 it is 880 x 500. The start
    // time is set again at the first tick that counts.
    m_cornerZoom = CornerZoom {minus(target, from), platform::dispatch::systemUptime(), true};
    m_cornerZoomTimer = startTimer(kCornerZoomTick, kCornerZoomTick, [weak] {
        if (auto host = weak.lock())
            host->stepCornerZoom();
    });
}

void TNQXEffectNodeHostView::stepCornerZoom()
{
    auto remote = remoteContainer();
    if (!cornerDragActive() || !m_cornerZoom || !remote) {
        if (m_cornerZoomTimer) {
            m_cornerZoomTimer->cancel();
            m_cornerZoomTimer.reset();
        }
        return;
    }
    CornerZoom& zoom = *m_cornerZoom;
    if (zoom.waitingForFirstTick) {
        // The clock starts once no mouse button is down, so holding the second click does not use
        // up the zoom's time.
        if (platform::appkit::Event::pressedMouseButtons() != 0)
            return;
        zoom.waitingForFirstTick = false;
        zoom.start = platform::dispatch::systemUptime();
    }
    const double p = std::min((platform::dispatch::systemUptime() - zoom.start) / kCornerZoomDuration, 1.0);
    // Slow at both ends: a quarter of the time gives 0.15625 of the way, half gives 0.5. For a
    // change of 880 the first is 137.5, sent as 138.
    const double eased = (3 - 2 * p) * p * p;
    const CGSize step = roundedAway(CGSizeMake(zoom.change.width * eased, zoom.change.height * eased));
    // Early steps that round to nothing are skipped, but the last is sent even when it is zero, so
    // the editor gets the exact end.
    if (p >= 1 || step.width != 0 || step.height != 0)
        (void)remote->dragAudioUnitViewCornerBy(step);
    if (p < 1)
        return;
    m_cornerZoomTimer->cancel();
    m_cornerZoomTimer.reset();
    // The session stays open after the last step, because the editor's answers may still arrive
    // and move the body.
    m_tileCornerSettling = true;
    restartCornerSettleTimer(kCornerSettleDelay);
}

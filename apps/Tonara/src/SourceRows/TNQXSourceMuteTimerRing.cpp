// TNQXSourceMuteTimerRing: the ring's geometry and strokes, the timer followed and the tick timer.
#include "TNQXSourceMuteTimerRing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"
#include "platform/CoreGraphics/GraphicsContext.h"

#include "QXElement.h"
#include "TNAudioFeatureTimer.h"
#include "TNModelSource.h"
#include "VolumeController.h"

using platform::graphics::DrawingContext;

namespace {

constexpr double kRingOutset = 2;
constexpr double kRingShiftLeft = 1;
constexpr double kViewShiftRight = 2;
// The time left covers 80 % of a turn at progress 0: the track's 288°.
constexpr double kTurnsAtStart = 0.8;

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

CGPoint pointOnCircle(CGPoint centre, double radius, double degrees)
{
    return CGPointMake(centre.x + radius * std::cos(radians(degrees)), centre.y + radius * std::sin(radians(degrees)));
}

// An arc from `start` to `end` degrees (end above start), in cubic pieces of at most 90°.
void addArc(DrawingContext& context, CGPoint centre, double radius, double start, double end)
{
    context.moveTo(pointOnCircle(centre, radius, start));
    const int pieces = std::max(1, int(std::ceil((end - start) / 90)));
    const double step = (end - start) / pieces;
    // The control arm of a cubic that follows a circle over `step`.
    const double arm = 4.0 / 3.0 * std::tan(radians(step) / 4) * radius;
    for (int piece = 0; piece < pieces; ++piece) {
        const double from = start + step * piece, to = from + step;
        const CGPoint a = pointOnCircle(centre, radius, from), b = pointOnCircle(centre, radius, to);
        const CGPoint controlA = CGPointMake(a.x - arm * std::sin(radians(from)), a.y + arm * std::cos(radians(from)));
        const CGPoint controlB = CGPointMake(b.x + arm * std::sin(radians(to)), b.y - arm * std::cos(radians(to)));
        context.curveTo(controlA, controlB, b);
    }
}

void strokeArc(DrawingContext& context, const TNQXSourceMuteTimerPainter::Ring& ring, double sweep, const QXColor& colour)
{
    context.setStrokeColor(QXPainter::color(colour));
    context.beginPath();
    addArc(context, ring.centre, ring.radius, TNQXSourceMuteTimerPainter::kTrackStartDegrees,
        TNQXSourceMuteTimerPainter::kTrackStartDegrees + sweep);
    context.strokePath();
}

} // namespace

TNQXSourceMuteTimerPainter::Ring TNQXSourceMuteTimerPainter::ringFor(CGRect rect, double progress) const
{
    const CGRect grown = CGRectOffset(CGRectInset(rect, -kRingOutset, -kRingOutset), -kRingShiftLeft, 0);
    Ring ring;
    ring.centre = CGPointMake(CGRectGetMidX(grown), CGRectGetMidY(grown));
    ring.radius = std::min(grown.size.width, grown.size.height) / 2;
    ring.lineWidth = strokeWidth > 0 ? strokeWidth : kDefaultLineWidth;
    const double shown = std::max(progress, 0.0);
    const double remaining = shown < 1 ? kTurnsAtStart - kTurnsAtStart * shown : 0;
    ring.remainingSweepDegrees = std::max(remaining, 0.0) * 360;
    return ring;
}

void TNQXSourceMuteTimerPainter::drawInRect(CGRect rect, const std::optional<Value>& value)
{
    DrawingContext* context = currentContext();
    const platform::foundation::Number* number = value ? value->number() : nullptr;
    if (!context || !number || std::isnan(number->doubleValue()))
        return;
    const Ring ring = ringFor(rect, number->doubleValue());
    context->save();
    context->setLineWidth(ring.lineWidth);
    context->setLineCap(platform::graphics::LineCap::Round);
    if (fillColor)
        strokeArc(*context, ring, kTrackSweepDegrees, *fillColor);
    if (frameColor && ring.remainingSweepDegrees > 0)
        strokeArc(*context, ring, ring.remainingSweepDegrees, *frameColor);
    context->restore();
}

TNQXSourceMuteTimerRingView::~TNQXSourceMuteTimerRingView()
{
    if (m_tickTimer)
        m_tickTimer->invalidate();
}

platform::Result<void> TNQXSourceMuteTimerRingView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto base = QXDrawView::vlSetInfo(info);
    syncMuteTimer();
    return base;
}

void TNQXSourceMuteTimerRingView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    syncMuteTimer();
}

void TNQXSourceMuteTimerRingView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    syncMuteTimer();
}

std::shared_ptr<TNAudioFeatureTimer> TNQXSourceMuteTimerRingView::currentTimer() const
{
    if (!window())
        return nullptr;
    QXElement* element = vlHelperMaybe(const_cast<TNQXSourceMuteTimerRingView&>(*this));
    auto source = element ? std::dynamic_pointer_cast<TNModelSource>(element->model()) : nullptr;
    const std::shared_ptr<VolumeController> controller = source ? source->volumeController() : nullptr;
    return controller ? controller->muteTimer() : nullptr;
}

void TNQXSourceMuteTimerRingView::syncMuteTimer()
{
    const std::shared_ptr<TNAudioFeatureTimer> timer = currentTimer();
    if (timer) {
        if (timer == m_observedTimer.lock())
            return;
        m_observedTimer = timer;
        m_observing = true;
        std::weak_ptr<TNQXSourceMuteTimerRingView> weak
            = std::static_pointer_cast<TNQXSourceMuteTimerRingView>(shared_from_this());
        m_activeSubscription = timer->active.publisher()
                                   .receiveOn(platform::dispatch::Queue::main())
                                   .sink([weak](bool active) {
                                       if (auto view = weak.lock())
                                           view->muteTimerActiveChanged(active);
                                   });
        return;
    }
    if (!m_observing)
        return;
    m_observing = false;
    m_observedTimer.reset();
    m_activeSubscription.cancel();
    m_activeSubscription = {};
    setNeedsDisplay(true);
    stopTicking();
}

void TNQXSourceMuteTimerRingView::muteTimerActiveChanged(bool active)
{
    setNeedsDisplay(true);
    if (active && !m_tickTimer) {
        using namespace platform::dispatch;
        const auto interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1 / kTicksPerSecond));
        std::weak_ptr<TNQXSourceMuteTimerRingView> weak
            = std::static_pointer_cast<TNQXSourceMuteTimerRingView>(shared_from_this());
        m_tickTimer = RunLoopTimer::create(MonotonicClock::now() + interval, interval, [weak](RunLoopTimer&) {
            auto view = weak.lock();
            if (!view)
                return;
            const auto shownIn = view->window();
            // Nobody sees a ring in a window that is not on screen or a view that is hidden.
            if (shownIn && shownIn->isVisible() && !view->isHiddenOrHasHiddenAncestor())
                view->setNeedsDisplay(true);
        });
        // The common modes take in event tracking: the ring keeps moving while a menu tracks.
        RunLoop::main().addTimer(m_tickTimer, RunLoop::kCommonModes);
    } else if (!active) {
        stopTicking();
    }
}

void TNQXSourceMuteTimerRingView::stopTicking()
{
    if (!m_tickTimer)
        return;
    m_tickTimer->invalidate();
    m_tickTimer.reset();
}

void TNQXSourceMuteTimerRingView::drawRect(DrawingContext& context, CGRect) const
{
    const std::shared_ptr<TNAudioFeatureTimer> timer = currentTimer();
    const std::shared_ptr<QXPainter> ring = painter("qxForePainter");
    if (!timer || !timer->active.get() || !ring)
        return;
    platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::borrowing(&context));
    ring->drawInRect(CGRectOffset(bounds(), kViewShiftRight, 0), Value(timer->progress()));
}

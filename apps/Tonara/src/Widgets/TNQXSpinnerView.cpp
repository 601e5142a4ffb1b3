// TNQXSpinnerView: the value, the timer that follows it and the window, and the eight spokes.
#include "TNQXSpinnerView.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/AppKit/DynamicColor.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/Dispatch/RunLoop.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXPainter.h"

using namespace platform::graphics;
using platform::dispatch::MonotonicClock;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;

// The run loop was handed the timer too, so it is invalidated here rather than just let go.
TNQXSpinnerView::~TNQXSpinnerView()
{
    if (m_timer)
        m_timer->invalidate();
}

// Numbers and booleans count by their truth value; none or any other kind stops the spinner.
// Returns whether the active state changed, not whether the value did.
bool TNQXSpinnerView::vlSetViewValue(const std::optional<Value>& value)
{
    QXDrawView::vlSetViewValue(value);
    bool active = false;
    if (value && value->isNumber())
        active = value->boolValue().value_or(false);
    else if (value && value->isBoolean())
        active = value->boolValue().value_or(false);
    const bool changed = active != m_active;
    m_active = active;
    // Called even when nothing changed, which is harmless: a running timer is left alone.
    updateTimer();
    // Needed when stopping as well, because drawRect() draws no spokes while inactive and the last
    // ones have to be cleared.
    if (changed)
        setNeedsDisplay(true);
    return changed;
}

void TNQXSpinnerView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // Leaving a window stops the timer; joining one while active starts it again.
    updateTimer();
}

// Keeps one rule: a timer exists exactly while the spinner is active and in a window. Both callers
// change one half of that condition first and then call this.
void TNQXSpinnerView::updateTimer()
{
    if (m_active && window()) {
        if (m_timer)
            return;
        // Each start begins at the first step, not where the last run stopped.
        m_step = 0;
        const auto interval = std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(kInterval));
        // The view owns the timer and the timer owns the closure, so a strong pointer here would
        // form a cycle and keep the view alive.
        std::weak_ptr<View> weakView = weak_from_this();
        m_timer = RunLoopTimer::create(MonotonicClock::now() + interval, interval, [weakView](RunLoopTimer&) {
            if (auto view = std::dynamic_pointer_cast<TNQXSpinnerView>(weakView.lock()))
                view->advance();
        });
        // The common modes keep it turning while the run loop tracks events, such as during a drag
        // or an open menu.
        RunLoop::main().addTimer(m_timer, RunLoop::kCommonModes);
        setNeedsDisplay(true);
        return;
    }
    if (m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}

void TNQXSpinnerView::advance()
{
    // Wraps round: with eight steps, 7 is followed by 0.
    m_step = (m_step + 1) % kSteps;
    setNeedsDisplay(true);
}

TNQXSpinnerView::Geometry TNQXSpinnerView::geometry(CGRect bounds)
{
    // The ring stays one point inside the shorter side. Bounds of 16 by 16 give an outer radius of
    // 7 and an inner one of 4; at 6 by 6 the outer is 2 and the inner is held at 0.
    const double outer = std::min(bounds.size.width, bounds.size.height) * 0.5 - 1;
    return {CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), outer, std::max(outer - 3, 0.0)};
}

// A selected spinner takes its selected colour or white and goes no further. Otherwise the order
// is the info's colour, the named "content" colour, then the system's label colour.
Color TNQXSpinnerView::spokeColor() const
{
    const QXElement* element = vlHelperMaybe(const_cast<TNQXSpinnerView&>(*this));
    if (element) {
        const auto styles = element->styles();
        // Either the element's own state or a "selected" style is enough.
        const bool selected = element->selected() || std::ranges::find(styles, "selected") != styles.end();
        const auto& info = element->info();
        if (selected) {
            auto colour = info ? info->colorForKey("qxSpinnerSelectedColor", styles) : std::nullopt;
            return colour ? QXPainter::color(*colour) : Color::white();
        }
        if (info)
            if (auto colour = info->colorForKey("qxSpinnerColor", styles))
                return QXPainter::color(*colour);
    }
    if (auto content = QXColor::namedColor("content"))
        return QXPainter::color(*content);
    return platform::appkit::SystemColors::labelColor().resolved();
}

void TNQXSpinnerView::drawRect(DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    if (!m_active)
        return;
    const Color colour = spokeColor();
    const Geometry ring = geometry(bounds());
    // An eighth of a turn per step, so the spokes land on the same eight places each time and only
    // their fading moves round. At step 2, spoke 0 is drawn at 90 degrees.
    const double phase = m_step * std::numbers::pi / 4;
    context.save();
    context.setLineWidth(kLineWidth);
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < kSteps; ++i) {
        const double angle = i * std::numbers::pi / 4 + phase;
        const double c = std::cos(angle), s = std::sin(angle);
        Color spoke = colour;
        // Multiplied rather than assigned, so a translucent colour keeps its own transparency.
        spoke.alpha *= spokeAlpha(i);
        context.setStrokeColor(spoke);
        context.beginPath();
        context.moveTo(CGPointMake(ring.centre.x + ring.innerRadius * c, ring.centre.y + ring.innerRadius * s));
        context.lineTo(CGPointMake(ring.centre.x + ring.outerRadius * c, ring.centre.y + ring.outerRadius * s));
        context.strokePath();
    }
    context.restore();
}

void TNQXRegisterSpinnerView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSpinnerView", [] { return std::make_shared<TNQXSpinnerView>(); });
    });
}

// QXMarkupScaleDriver: the installer, the value change, spring and timed motions as layer sweeps or frames, the transform.
#include "QXMarkupScaleDriver.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "MarkupAnimationTempo.h"
#include "QXInfo.h"
#include "QXMarkupSpringSampling.h"
#include "QXView.h"

using platform::appkit::View;
using platform::foundation::Value;

namespace {

constexpr QXMarkupSpringRest kRest {0.01, 0.001};
constexpr double kFrame = 1.0 / 60;
// Scales closer than this count as equal, both when deciding whether to move and when choosing the
// identity transform.
constexpr double kSameScale = 0.001;

bool isYes(const std::optional<Value>& value)
{
    return value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
}

std::optional<Value> elementValue(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    return markup ? markup->vlViewValue() : std::nullopt;
}

// Fast at first, slow at the end: halfway through the time, 1 - 0.5³ = 0.875 of the way is done.
double easeOut(double p)
{
    return 1 - std::pow(1 - p, 3);
}

// The mirror of easeOut(): halfway through the time only 0.125 of the way is done.
double easeIn(double p)
{
    return p * p * p;
}

// The pivot is moved to the origin, the scale applied, and the pivot moved back, so the pivot
// itself stays put. With pivot (50, 20) and scale 2, the point (60, 20) goes to (10, 0), (20, 0)
// and then (70, 20).
CGAffineTransform scaledAbout(CGPoint pivot, CGFloat sx, CGFloat sy)
{
    return CGAffineTransformConcat(
        CGAffineTransformConcat(CGAffineTransformMakeTranslation(-pivot.x, -pivot.y), CGAffineTransformMakeScale(sx, sy)),
        CGAffineTransformMakeTranslation(pivot.x, pivot.y));
}

} // namespace

std::shared_ptr<QXMarkupScaleDriver> QXMarkupScaleDriver::driverFor(const View& view)
{
    return std::dynamic_pointer_cast<QXMarkupScaleDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::Scale));
}

void QXMarkupScaleDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    if (!info.hasKey("qxScale") && !info.hasKey("qxScaleX") && !info.hasKey("qxScaleY"))
        return;
    auto driver = driverFor(view);
    const bool existed = driver != nullptr;
    if (!driver)
        driver = std::make_shared<QXMarkupScaleDriver>();
    auto& d = *driver;
    d.m_view = view.weak_from_this();
    d.m_onScale = QXMarkupInfoFloat(info, "qxScale", 1);
    d.m_offScale = QXMarkupInfoFloat(info, "qxScaleOff", 1);
    d.m_scaleX = QXMarkupInfoFloat(info, "qxScaleX", 1);
    d.m_scaleY = QXMarkupInfoFloat(info, "qxScaleY", 1);
    d.m_onResponse = QXMarkupInfoFloat(info, "qxAnimationResponse", 0.25);
    d.m_onDamping = QXMarkupInfoFloat(info, "qxAnimationDamping", 0.9);
    // The settings for "off" fall back on those for "on", which must therefore be read first.
    d.m_offResponse = QXMarkupInfoFloat(info, "qxScaleOffResponse", d.m_onResponse);
    d.m_offDamping = QXMarkupInfoFloat(info, "qxScaleOffDamping", d.m_onDamping);
    // The presence of this key alone chooses timed motion over the spring; "qxScaleOffDuration"
    // without it has no effect on that choice.
    d.m_useTimed = info.hasKey("qxScaleDuration");
    d.m_onDuration = QXMarkupInfoFloat(info, "qxScaleDuration", 0.12);
    d.m_offDuration = QXMarkupInfoFloat(info, "qxScaleOffDuration", d.m_onDuration);
    d.m_animateInitial = info.boolForKey("qxScaleAnimateInitial", false);
    d.m_valueDriven = info.boolForKey("qxScaleValueDriven", false);

    if (existed) {
        if (d.m_valueDriven)
            if (auto value = elementValue(view))
                d.valueDidUpdate(value);
    } else {
        // A driver that does not follow the value stays at the "on" scale.
        const double start = !d.m_valueDriven || isYes(elementValue(view)) ? d.m_onScale : d.m_offScale;
        d.m_currentScale = d.m_targetScale = start;
    }
    view.setWantsLayer(true);
    // The transform turns about a point that depends on the bounds, so it has to be worked out
    // again whenever the frame changes.
    view.setPostsFrameChangedNotifications(true);
    if (!d.m_frameObserver) {
        d.m_frameObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kViewFrameDidChangeNotification, &view, platform::dispatch::Queue::main(),
            [weak = std::weak_ptr(driver)](const platform::observation::Notification&) {
                if (auto self = weak.lock())
                    self->applyTransform();
            });
    }
    QXMarkupAttachDriver(view, QXMarkupDriverKind::Scale, driver);
    d.applyTransform();
    if (d.m_valueDriven) {
        // A value set later in this turn is picked up on the next one. The transform is applied
        // again even without a value.
        platform::dispatch::Queue::main()->async([weakView = view.weak_from_this(), weak = std::weak_ptr(driver)] {
            auto held = weakView.lock();
            auto self = weak.lock();
            if (!held || !self)
                return;
            if (auto value = elementValue(*held))
                self->valueDidUpdate(value);
            self->applyTransform();
            held->setNeedsDisplay(true);
        });
    }
}

QXMarkupScaleDriver::~QXMarkupScaleDriver()
{
    if (m_moving)
        QXAnimationDriver::driver()->stopAnimatingObject(this);
}

double QXMarkupScaleDriver::slowFactor() const
{
    return MarkupAnimationTempo::shiftAloneHeld() ? 4 : 1;
}

// The new scale is reached by a jump, by a motion, or, for the first value, by a jump unless the
// initial animation is asked for.
void QXMarkupScaleDriver::valueDidUpdate(const std::optional<Value>& value)
{
    if (!m_valueDriven)
        return;
    const bool on = isYes(value);
    const double target = on ? m_onScale : m_offScale;
    auto view = m_view.lock();
    const bool inWindow = view && view->window();
    // A missing or null value jumps to the "off" scale at any time; a hidden view or one outside a
    // window jumps once a value has been seen. This branch leaves m_hasSeenValue as it was, so a
    // null before any real value does not use up the first-value handling.
    const bool jump = !value || value->isNull() || (inWindow && view->isHiddenOrHasHiddenAncestor() && m_hasSeenValue)
        || (!inWindow && m_hasSeenValue);
    if (jump) {
        cancelLayerSweep();
        // With start, current and target all equal, a frame motion still running computes target +
        // e * 0 and so stays in place until it ends.
        m_currentScale = m_targetScale = m_timedFrom = target;
        m_velocity = 0;
        applyTransform();
        return;
    }
    if (m_hasSeenValue) {
        // The value already being shown or approached must not restart the motion.
        if (target == m_targetScale && (m_moving || layerSweepRunning() || std::abs(m_currentScale - target) <= kSameScale))
            return;
        animateTo(target, on ? Towards::On : Towards::Off, {});
        return;
    }
    m_hasSeenValue = true;
    // The first value animates only towards "on", and only if the two scales differ; the view is
    // put at the "off" scale first to have somewhere to start from.
    if (on && m_animateInitial && std::abs(m_onScale - m_offScale) > kSameScale) {
        m_currentScale = m_targetScale = m_offScale;
        m_velocity = 0;
        applyTransform();
        animateTo(m_onScale, Towards::On, {});
        return;
    }
    cancelLayerSweep();
    m_currentScale = m_targetScale = target;
    m_velocity = 0;
    applyTransform();
}

// Works whether or not the driver follows the value. If the view already rests at the "off" scale,
// the completion runs before this returns; otherwise it waits for the motion to settle.
void QXMarkupScaleDriver::animateToOffWithCompletion(std::function<void()> completion)
{
    m_hasSeenValue = true;
    if (std::abs(m_currentScale - m_offScale) <= kSameScale && !m_moving && !layerSweepRunning()) {
        if (completion)
            completion();
        return;
    }
    animateTo(m_offScale, Towards::Off, std::move(completion));
}

// For a spring this is its response, not the time it takes to come to rest. A timed 0.2 becomes
// 0.8 while shift alone is held.
double QXMarkupScaleDriver::removalDurationForBackup() const
{
    return (m_useTimed ? m_offDuration : m_offResponse) * slowFactor();
}

void QXMarkupScaleDriver::refreshTransform()
{
    applyTransform();
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
}

// Gives 1 when the layer's transform already scales horizontally, so the scale is not applied
// twice: at 0.8 the result is 0.8 under an identity transform and 1 under a transform of 0.8. Only
// the horizontal scale is considered.
double QXMarkupScaleDriver::bakeScale() const
{
    const double s = m_currentScale * m_scaleX;
    if (std::abs(s - 1) <= kSameScale)
        return 1;
    auto view = m_view.lock();
    if (const auto& layer = view ? view->layer() : nullptr) {
        const auto& transform = layer->transform();
        if (CATransform3DIsAffine(transform) && std::abs(CATransform3DGetAffineTransform(transform).a - 1) > kSameScale)
            return 1;
    }
    return s;
}

std::optional<CGPoint> QXMarkupScaleDriver::pivot() const
{
    if (m_pivotProvider)
        return m_pivotProvider();
    return std::nullopt;
}

void QXMarkupScaleDriver::animateTo(double target, Towards towards, std::function<void()> completion)
{
    if (completion)
        m_onSettled = std::move(completion);   // One still waiting goes without being called.
    const double now = CACurrentMediaTime();
    // While a sweep plays, m_currentScale already holds the target, so the scale and speed on
    // screen must be taken from the sweep for the new motion to start without a jump.
    if (m_layerSweep && now < m_layerSweep->endTime()) {
        m_currentScale = m_layerSweep->value(now);
        m_velocity = m_layerSweep->slope(now);
    }
    const bool on = towards == Towards::On;
    if (m_useTimed) {
        m_timedFrom = m_currentScale;
        m_targetScale = target;
        m_timedElapsed = 0;
        // The lower limit keeps animateFrame() from dividing by zero when the info gives a
        // duration of 0. A motion turned round halfway still takes its full duration.
        m_timedDuration = std::max(0.001, (on ? m_onDuration : m_offDuration) * slowFactor());
        m_velocity = 0;
    } else {
        m_targetScale = target;
        m_spring = QXSpringMake((on ? m_onResponse : m_offResponse) * slowFactor(), on ? m_onDamping : m_offDamping);
    }
    if (tryLayerSweep(towards))
        return;
    // The layer's own transform already stands at the old sweep's target. Once that sweep is
    // removed, the scale just read from it has to be written, or the view would jump ahead.
    if (m_layerSweep) {
        cancelLayerSweep();
        applyTransform();
    }
    if (!m_moving) {
        m_moving = true;
        QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
    }
}

// False means nothing was started and the caller must step frames instead. True also covers a
// motion too short to play, which is settled here at once.
bool QXMarkupScaleDriver::tryLayerSweep(Towards towards)
{
    auto view = m_view.lock();
    if (!view || !view->layer() || !TNViewIsOnScreenForAnimation(*view))
        return false;
    const double rate = QXMarkupSweepFrameRate(*view);
    const double start = CACurrentMediaTime();
    TNSweepPath path {start, 1 / rate, {}};
    if (m_useTimed) {
        if (!(m_timedDuration > 0) || m_targetScale == m_timedFrom) {
            path.samples = {m_targetScale};
        } else {
            // Rounding up keeps the samples at least as dense as the frame rate, and the step is
            // then stretched to fit. At 60 frames, 0.12 seconds gives 8 intervals, 9 samples and a
            // step of 0.015, so the sweep lasts exactly its duration.
            const int n = std::max(1, int(std::ceil(m_timedDuration * rate)));
            for (int i = 0; i < n; ++i) {
                const double p = double(i) / n;
                const double e = towards == Towards::On ? easeOut(p) : easeIn(p);
                path.samples.push_back(m_timedFrom + e * (m_targetScale - m_timedFrom));
            }
            path.samples.push_back(m_targetScale);
            path.step = m_timedDuration / n;
        }
    } else {
        path.samples = QXMarkupSampleSpring(m_spring, m_currentScale, m_velocity, m_targetScale, rate, kRest);
    }
    // Frame stepping has to end here, or both motions would write the layer's transform.
    if (m_moving) {
        QXAnimationDriver::driver()->stopAnimatingObject(this);
        m_moving = false;
    }
    if (path.samples.size() < 2) {
        cancelLayerSweep();
        m_currentScale = m_targetScale;
        m_velocity = 0;
        applyTransform();
        callSettled();
        return true;
    }
    // Tells this sweep's completion from those before it: if sweep 3 is replaced by sweep 4, the
    // completion of 3 sees 4 and does nothing.
    const uint64_t generation = ++m_layerSweepGeneration;
    m_layerSweep = path;
    // The layer is given its final transform underneath the animation, so it does not fall back to
    // the old scale when the animation ends.
    m_currentScale = m_targetScale;
    m_velocity = 0;
    applyTransform();
    TNAddScaleSweep(*view->layer(), path, *this, pivot(), [weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || generation != self->m_layerSweepGeneration)
            return;
        // Forgotten before the transform is applied, so a layer that has shrunk to nothing can now
        // be hidden.
        self->m_layerSweep.reset();
        self->applyTransform();
        self->callSettled();
    });
    return true;
}

void QXMarkupScaleDriver::cancelLayerSweep()
{
    if (!m_layerSweep)
        return;
    // The sweep is dropped and the generation raised before the animation is removed, so a
    // completion set off by the removal finds itself out of date.
    m_layerSweep.reset();
    ++m_layerSweepGeneration;
    if (auto view = m_view.lock(); view && view->layer())
        view->layer()->removeAnimationForKey(TNTransformSweepKey);
}

bool QXMarkupScaleDriver::animateFrame(double, bool shouldStop)
{
    // A stopped motion ends at its target and still calls its completion, even when the view has
    // gone.
    if (shouldStop || !m_view.lock()) {
        m_currentScale = m_targetScale;
        m_velocity = 0;
        finish();
        return true;
    }
    if (m_useTimed) {
        m_timedElapsed += kFrame;
        const double p = std::min(1.0, m_timedElapsed / m_timedDuration);
        // The direction is not stored, so it is worked out from which end the target is farther
        // from. With "on" 1.2 and "off" 1, a target of 1.2 eases out and a target of 1 eases in;
        // equal scales ease out.
        const bool outward = std::abs(m_targetScale - m_offScale) >= std::abs(m_targetScale - m_onScale);
        const double e = outward ? easeOut(p) : easeIn(p);
        m_currentScale = m_timedFrom + e * (m_targetScale - m_timedFrom);
        applyTransform();
        if (p < 1)
            return false;
        m_currentScale = m_targetScale;
        finish();
        return true;
    }
    QXMarkupStepSpring(m_spring, m_currentScale, m_velocity, m_targetScale, kFrame);
    applyTransform();
    if (kRest.holds(m_currentScale, m_velocity, m_targetScale)) {
        m_currentScale = m_targetScale;
        m_velocity = 0;
        finish();
        return true;
    }
    return false;
}

// The transform is in place and m_moving cleared before the completion runs, so it sees a motion
// that is over.
void QXMarkupScaleDriver::finish()
{
    applyTransform();
    m_moving = false;
    callSettled();
}

void QXMarkupScaleDriver::callSettled()
{
    // Taken out first: the call may start the next motion with a completion of its own.
    auto settled = std::move(m_onSettled);
    // A moved-from std::function may still hold something, so it is emptied explicitly to keep the
    // completion from running twice.
    m_onSettled = nullptr;
    if (settled)
        settled();
}

void QXMarkupScaleDriver::applyTransform()
{
    auto view = m_view.lock();
    if (!view)
        return;
    view->setWantsLayer(true);
    const auto& layer = view->layer();
    if (!layer)
        return;
    platform::quartz::Transaction::begin();
    // Without this, Core Animation could animate each change of the layer's properties by itself,
    // on top of the driver's own motion.
    platform::quartz::Transaction::setDisableActions(true);
    // Contents drawn with the scale already in them would be scaled again by the transform, so a
    // fresh drawing is asked for.
    if (m_contentsHaveBakedScale) {
        m_contentsHaveBakedScale = false;
        view->setNeedsDisplay(true);
    }
    const double sx = m_currentScale * m_scaleX, sy = m_currentScale * m_scaleY;
    // A layer scaled to almost nothing on either axis is hidden, but not during a sweep, when the
    // model may already be at 0 while the view is still visibly shrinking.
    if ((std::abs(sx) < 0.01 || std::abs(sy) < 0.01) && !layerSweepRunning()) {
        if (!layer->isHidden())
            layer->setHidden(true);
    } else if (layer->isHidden() != view->isHidden()) {
        // Brings back a layer hidden for its small scale, but only as far as the view itself is
        // showing.
        layer->setHidden(view->isHidden());
        view->setNeedsDisplay(true);
    }
    // A scale such as 1.0005 gives the exact identity, so a view at rest carries no leftover
    // scaling.
    if (std::abs(sx - 1) <= kSameScale && std::abs(sy - 1) <= kSameScale) {
        layer->setTransform(CATransform3DIdentity);
    } else {
        const CGRect bounds = view->bounds();
        const CGPoint middle {bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2};
        // Without a pivot from the provider the middle of the bounds is used: (50, 20) for a view
        // of 100 by 40 with its origin at zero.
        layer->setTransform(CATransform3DMakeAffineTransform(scaledAbout(pivot().value_or(middle), sx, sy)));
    }
    platform::quartz::Transaction::commit();
}

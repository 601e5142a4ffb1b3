// QXMarkupRotationDriver: the installer, the two value modes, the sweep or frame-by-frame spring, and the render step.
#include "QXMarkupRotationDriver.h"

#include <cmath>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/Dispatch/Queue.h"
#include "platform/ObjectRuntime/MemberTable.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MarkupAnimationTempo.h"
#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXInfo.h"
#include "QXMarkupSpringSampling.h"
#include "QXView.h"
#include "TNAnimationStatus.h"
#include "TNContentsSweep.h"
#include "TNSweeps.h"

using platform::appkit::View;
using platform::foundation::Value;

namespace {

// The sampled sweep and the frame-by-frame spring share these limits, so both motions end by the
// same test.
constexpr QXMarkupSpringRest kRest {0.5, 0.05};
constexpr double kFrame = 1.0 / 60;

// Numbers and Booleans are both numbers to markup values.
bool isNumber(const std::optional<Value>& value)
{
    return value && (value->isNumber() || value->isBoolean());
}

// A missing value, or one that is neither a number nor a Boolean, counts as off.
bool isYes(const std::optional<Value>& value)
{
    return isNumber(value) && value->boolValue().value_or(false);
}

std::optional<Value> elementValue(View& view)
{
    auto* markup = dynamic_cast<QXView*>(&view);
    return markup ? markup->vlViewValue() : std::nullopt;
}

} // namespace

std::shared_ptr<QXMarkupRotationDriver> QXMarkupRotationDriver::driverFor(const View& view)
{
    return std::dynamic_pointer_cast<QXMarkupRotationDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::Rotation));
}

// A view that already has a driver keeps it with its angles and sweep; only the settings are read
// again.
void QXMarkupRotationDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    if (!info.hasKey("qxRotationDegrees"))
        return;
    auto driver = driverFor(view);
    const bool existed = driver != nullptr;
    if (!driver)
        driver = std::make_shared<QXMarkupRotationDriver>();
    driver->m_view = view.weak_from_this();
    if (!driver->m_sweep) {
        // The view holds the driver that holds the sweep: the view outlives both.
        View* unowned = &view;
        driver->m_sweep = std::make_unique<TNContentsSweep>(view.weak_from_this(), TNContentsSweep::Key {},
            [weak = std::weak_ptr<QXMarkupRotationDriver>(driver), unowned](CGFloat degrees) {
                // The address is compared as well, so frames are rendered only while the driver
                // still belongs to the view this sweep was made for.
                if (auto self = weak.lock(); self && self->m_view.lock().get() == unowned)
                    self->renderFrame(degrees);
            });
    }
    driver->m_onDegrees = QXMarkupInfoFloat(info, "qxRotationDegrees", 0);
    driver->m_springResponse = QXMarkupInfoFloat(info, "qxAnimationResponse", 0.25);
    driver->m_springDamping = QXMarkupInfoFloat(info, "qxAnimationDamping", 0.9);
    driver->m_valueDriven = info.boolForKey("qxRotationValueDriven", false);
    driver->m_repeatsOnChange = info.boolForKey("qxRotationRepeatsOnChange", false);

    // Going through valueDidUpdate() lets changed settings move the view: if the angle for "on"
    // goes from 90 to 180 while the value is on, the target differs and the view springs to 180.
    if (existed) {
        if (driver->m_valueDriven)
            if (auto value = elementValue(view))
                driver->valueDidUpdate(value);
    } else {
        // A fixed rotation of 45 starts at 45. A value-driven one starts there only if its value
        // is already on, else at 0, and repeat mode starts at 0 whatever the value.
        double start = driver->m_onDegrees;
        if (driver->m_valueDriven)
            start = driver->m_repeatsOnChange || !isYes(elementValue(view)) ? 0 : driver->m_onDegrees;
        driver->m_currentDegrees = driver->m_targetDegrees = start;
    }
    if (driver->m_valueDriven) {
        // The value is read once more on the next turn, which catches one set on the view after
        // this call. Both pointers are weak, as either object may be gone by then.
        platform::dispatch::Queue::main()->async([weakView = view.weak_from_this(), weak = std::weak_ptr(driver)] {
            auto held = weakView.lock();
            auto self = weak.lock();
            if (!held || !self)
                return;
            if (auto value = elementValue(*held))
                self->valueDidUpdate(value);
        });
    }
    QXMarkupAttachDriver(view, QXMarkupDriverKind::Rotation, driver);
    view.setNeedsDisplay(true);
}

QXMarkupRotationDriver::~QXMarkupRotationDriver()
{
    // The raw pointer is passed because shared_from_this() no longer works in a destructor.
    if (m_moving)
        QXAnimationDriver::driver()->stopAnimatingObject(this);
}

// In repeat mode the value is a token whose changes are counted; otherwise it is a switch between
// 0 and the "on" angle.
void QXMarkupRotationDriver::valueDidUpdate(const std::optional<Value>& value)
{
    if (!m_valueDriven)
        return;
    if (m_repeatsOnChange) {
        if (!isNumber(value))
            return;
        // The first number only sets the baseline to compare with, so the view does not turn when
        // it appears.
        if (!m_hasSeenValue) {
            m_hasSeenValue = true;
            m_lastToken = value;
            cancelSweep();
            m_currentDegrees = m_targetDegrees = 0;
            redraw();
            return;
        }
        // Only a difference counts, not its size: going from 3 to 7 adds one step, like going from
        // 3 to 4.
        if (!m_lastToken || m_lastToken->doubleValue() == value->doubleValue())
            return;
        m_lastToken = value;
        if (TNAnimationStatus::disabledByLaunch()) {
            cancelSweep();
            m_currentDegrees += m_onDegrees;
            m_targetDegrees = m_currentDegrees;
            m_velocity = 0;
            stopMoving();
            redraw();
            return;
        }
        // The step is added to the target, not to the angle reached, so quick changes add up. With
        // steps of 360, a second change arriving at 100 degrees moves the target from 360 to 720.
        m_targetDegrees += m_onDegrees;
        makeSpring();
        startMoving();
        return;
    }

    const double angle = isYes(value) ? m_onDegrees : 0;
    if (TNAnimationStatus::disabledByLaunch()) {
        m_hasSeenValue = true;
        cancelSweep();
        m_currentDegrees = m_targetDegrees = angle;
        m_velocity = 0;
        stopMoving();
        redraw();
        return;
    }
    if (m_hasSeenValue && canAnimate()) {
        // The same value again must not restart the spring. While a sweep plays, the current angle
        // already equals the target, so the distance test covers that case too.
        if (angle == m_targetDegrees && (m_moving || std::abs(m_currentDegrees - angle) <= 0.05))
            return;
        m_targetDegrees = angle;
        makeSpring();
        startMoving();
        return;
    }
    // The first value, and any value that cannot be animated, lands here. Both kinds of motion are
    // stopped first, or a leftover frame would overwrite the angle.
    m_hasSeenValue = true;
    stopMoving();
    cancelSweep();
    m_currentDegrees = m_targetDegrees = angle;
    m_velocity = 0;
    redraw();
}

// One draw in a visible window is enough: nothing in this class clears m_hasDrawnVisibly again.
bool QXMarkupRotationDriver::canAnimate() const
{
    auto view = m_view.lock();
    auto window = view ? view->window() : nullptr;
    return m_hasDrawnVisibly && window && window->isVisible() && !view->isHiddenOrHasHiddenAncestor();
}

// Built anew for each motion, so the key state at its start decides. Holding shift alone turns a
// response of 0.25 into 1; the damping stays the same.
void QXMarkupRotationDriver::makeSpring()
{
    const double factor = MarkupAnimationTempo::shiftAloneHeld() ? 4 : 1;
    m_spring = QXSpringMake(m_springResponse * factor, m_springDamping);
}

void QXMarkupRotationDriver::startMoving()
{
    const double now = CACurrentMediaTime();
    std::optional<CGFloat> sweepValue, sweepVelocity;
    if (m_sweep) {
        // Read before anything is cancelled, because the new motion has to go on from the angle
        // and speed now on screen.
        sweepValue = m_sweep->value(now);
        sweepVelocity = m_sweep->velocity(now);
    }
    auto view = m_view.lock();
    if (view && m_sweep && TNViewIsOnScreenForAnimation(*view)) {
        const double x = sweepValue.value_or(m_currentDegrees);
        const double v = sweepVelocity.value_or(m_velocity);
        stopMoving();
        // During a sweep the model already stands at its target; the angles in between exist only
        // in the samples.
        m_currentDegrees = m_targetDegrees;
        m_velocity = 0;
        const double rate = QXMarkupSweepFrameRate(*view);
        auto samples = QXMarkupSampleSpring(m_spring, x, v, m_targetDegrees, rate, kRest);
        m_sweep->begin(TNSweepPath {now, 1 / rate, std::move(samples)});
        return;
    }
    // A sweep that cannot be continued as one hands over to the frame-by-frame spring: stopped at
    // 40 of 90 degrees, it goes on from 40 at the same speed.
    if (sweepValue) {
        m_currentDegrees = *sweepValue;
        m_velocity = sweepVelocity.value_or(0);
    }
    cancelSweep();
    // If frames are already coming, the new spring and target are simply picked up by the next
    // one.
    if (!m_moving) {
        m_moving = true;
        QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
    }
}

void QXMarkupRotationDriver::stopMoving()
{
    if (!m_moving)
        return;
    QXAnimationDriver::driver()->stopAnimatingObject(this);
    m_moving = false;
}

void QXMarkupRotationDriver::cancelSweep()
{
    if (m_sweep)
        m_sweep->cancel();
}

void QXMarkupRotationDriver::redraw()
{
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
}

// The time passed in is ignored: each call advances the spring by exactly 1/60 second.
bool QXMarkupRotationDriver::animateFrame(double, bool shouldStop)
{
    if (shouldStop || !m_view.lock()) {
        // Nothing is left to draw once the view has gone.
        m_moving = false;
        return true;
    }
    QXMarkupStepSpring(m_spring, m_currentDegrees, m_velocity, m_targetDegrees, kFrame);
    redraw();
    // Close enough counts as arrived, and the angle is then set exactly so no small remainder
    // stays.
    if (kRest.holds(m_currentDegrees, m_velocity, m_targetDegrees)) {
        m_currentDegrees = m_targetDegrees;
        m_velocity = 0;
        redraw();
        m_moving = false;
        return true;
    }
    return false;
}

// This is what opens canAnimate(): until the view has been drawn in a visible window, value
// changes jump.
void QXMarkupRotationDriver::noteVisibleDraw()
{
    auto view = m_view.lock();
    auto window = view ? view->window() : nullptr;
    if (window && window->isVisible())
        m_hasDrawnVisibly = true;
}

void QXMarkupRotationDriver::tickSweep()
{
    if (m_sweep)
        m_sweep->tick();
}

void QXMarkupRotationDriver::renderFrame(CGFloat degrees)
{
    auto view = m_view.lock();
    auto current = platform::graphics::GraphicsContext::current();
    auto* context = current ? current->drawingContext() : nullptr;
    if (!view || !context)
        return;
    // Set only for the length of this draw, so drawDegrees() gives the frame's angle without
    // touching the model's. Left set, it would rotate ordinary draws by a stale angle.
    m_renderDegrees = degrees;
    const CGRect bounds = view->bounds();
    // Through the class's member, so that the draw wrapper turns the frame by drawDegrees().
    const auto cls = QXClass(view->className());
    const auto member = cls ? platform::runtime::MemberTable::function<QXDrawRectMember>(*cls, "drawRect:") : nullptr;
    if (member)
        member(*view, *context, bounds);
    else
        view->drawRect(*context, bounds);
    m_renderDegrees.reset();
}

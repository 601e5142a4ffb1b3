// QXMarkupAnimationDriver: the installer and the value change.
#include "QXMarkupAnimationDriver.h"

#include "platform/AppKit/View.h"
#include "platform/Dispatch/Queue.h"

#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXInfo.h"
#include "QXMarkupSpringSampling.h"

using platform::appkit::View;

// Turns a value change into an animated layout pass: the installer stores the spring settings on
// the view's driver, and each change after the first primes the next layout with that spring, then
// asks the flex host for a pass one main-queue turn later.
std::shared_ptr<QXMarkupAnimationDriver> QXMarkupAnimationDriver::driverFor(const View& view)
{
    return std::dynamic_pointer_cast<QXMarkupAnimationDriver>(QXMarkupDriverOf(view, QXMarkupDriverKind::Animation));
}

void QXMarkupAnimationDriver::attachIfNeededTo(View& view, const QXInfo& info)
{
    if (!info.boolForKey("qxAnimationValueDriven", false))
        return;
    // Reusing the driver keeps its record of a seen value, so configuring a view again does not
    // swallow the next change; the spring settings are still overwritten below.
    auto driver = driverFor(view);
    if (!driver)
        driver = std::make_shared<QXMarkupAnimationDriver>();
    driver->m_view = view.weak_from_this();
    driver->m_springResponse = QXMarkupInfoFloat(info, "qxAnimationResponse", 0.25);
    driver->m_springDamping = QXMarkupInfoFloat(info, "qxAnimationDamping", 0.9);
    QXMarkupAttachDriver(view, QXMarkupDriverKind::Animation, driver);
}

QXSpring QXMarkupAnimationDriver::spring() const
{
    // Only the response is stretched: 0.25 becomes 1.0 with Shift alone held, while the damping
    // stays the same.
    const double factor = MarkupAnimationTempo::shiftAloneHeld() ? 4 : 1;
    return QXSpringMake(m_springResponse * factor, m_springDamping);
}

void QXMarkupAnimationDriver::valueDidUpdate(const std::optional<Value>&)
{
    runValueChange();
}

void QXMarkupAnimationDriver::runValueChange()
{
    if (!m_hasSeenValue) {
        m_hasSeenValue = true;
        return;
    }
    auto view = m_view.lock();
    if (!view)
        return;
    animateNextLayout(*view, spring());
    // Driver and view are both looked up again, as either may be gone by that turn.
    platform::dispatch::Queue::main()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        auto view = self ? self->m_view.lock() : nullptr;
        if (!view)
            return;
        if (auto host = enclosingMarkupFlexHost(*view))
            host->vlAnimate([] { });
    });
}

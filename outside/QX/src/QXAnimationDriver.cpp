// QXAnimationDriver: the held objects, the main screen's display link, and one frame's step.
#include "QXAnimationDriver.h"

#include <algorithm>

#include "platform/AppKit/Screen.h"
#include "platform/QuartzCore/DisplayLink.h"
#include "platform/QuartzCore/MediaTime.h"

const std::shared_ptr<QXAnimationDriver>& QXAnimationDriver::driver()
{
    // Never destroyed: a frame may still be due while the process exits.
    static const auto& shared = *new std::shared_ptr<QXAnimationDriver>(std::make_shared<QXAnimationDriver>(PassKey{}));
    return shared;
}

platform::runtime::HookSlot<void(QXAnimationDriver&)>& QXAnimationDriver::animateCallback()
{
    static auto& slot = *new platform::runtime::HookSlot<void(QXAnimationDriver&)>(
        "_animateCallback", [](QXAnimationDriver& driver) { driver.step(); });
    return slot;
}

double QXAnimationDriver::now()
{
    return CACurrentMediaTime();
}

void QXAnimationDriver::startAnimatingObject(const std::shared_ptr<QXAnimationTarget>& object)
{
    if (!object)
        return;
    dropDeadLink();
    if (!isAnimatingObject(object.get()))
        m_objects.push_back(object);
    startLinkIfNeeded();
}

void QXAnimationDriver::stopAnimatingObject(const QXAnimationTarget* object)
{
    dropDeadLink();
    std::erase_if(m_objects, [object](const auto& held) { return held.get() == object; });
    // Idle, the driver schedules nothing: not even the frame that would find it idle.
    if (m_objects.empty())
        releaseLink();
}

bool QXAnimationDriver::isRunning() const
{
    return m_link && m_link->isValid();
}

void QXAnimationDriver::dropDeadLink()
{
    // A link that died while objects ran (a test's World ended under it) took their frames with it: what was
    // started then belongs to a run that is over.
    if (m_link && !m_link->isValid()) {
        m_link.reset();
        m_objects.clear();
    }
}

void QXAnimationDriver::releaseLink()
{
    if (!m_link)
        return;
    m_link->invalidate();
    m_link.reset();
}

bool QXAnimationDriver::isAnimatingObject(const QXAnimationTarget* object) const
{
    return std::any_of(m_objects.begin(), m_objects.end(), [object](const auto& held) { return held.get() == object; });
}

void QXAnimationDriver::startLinkIfNeeded()
{
    if (m_link)
        return;
    auto callback = [weak = weak_from_this()](platform::quartz::DisplayLink&) {
        if (auto self = weak.lock()) {
            if (animateCallback().isMissing())
                self->step();
            else
                animateCallback()(*self);
        }
    };
    if (auto screen = platform::appkit::Screen::mainScreen())
        m_link = screen->displayLink(std::move(callback));
    else
        m_link = platform::quartz::DisplayLink::create(60, std::move(callback));
}

void QXAnimationDriver::step()
{
    const double frameTime = now();
    // The objects as the frame began: those started meanwhile wait for the next frame,
    // and the copies keep each alive through its own call.
    const auto objects = m_objects;
    for (const auto& object : objects) {
        if (!isAnimatingObject(object.get()))
            continue;   // Stopped by an earlier call of this frame.
        if (object->animateFrame(frameTime, m_useLowAnimation))
            stopAnimatingObject(object.get());
    }
    if (m_objects.empty())
        releaseLink();
}

// QXAnimationDriver: the one driver of per-frame animation, calling each started object on every frame of the main screen.
#pragma once

// Main thread only. An object started is held by the driver and sent
// animateFrame() on every frame of the main screen (60 Hz when there is
// none) until it answers true or is stopped; starting it again while it runs
// changes nothing. The frames come from a display link that the driver holds
// only while something is started, so an idle driver schedules nothing.
// Objects started during a frame are first called on the next one; an
// object stopped during a frame is not called later in it. When the link
// dies under the objects (its frames dropped, as a test's World drops them
// at its end), the next start or stop lets those objects go and makes a
// new link.
//
// The step of one frame is the private member "_animateCallback", a slot
// that code may replace or find missing (animateCallback()); missing, the
// frames still run the plain step.
//
//     QXAnimationDriver::driver()->startAnimatingObject(motion);   // motion->animateFrame(...) per frame

#include <memory>
#include <vector>

#include "platform/ObjectRuntime/HookSlot.h"

namespace platform::quartz {
class DisplayLink;
}

// What the driver calls each frame.
class QXAnimationTarget {
public:
    virtual ~QXAnimationTarget() = default;
    // `frameTime` is the frame's media time; `shouldStop` is set while the
    // driver asks for little animation (useLowAnimation), a request the
    // object may honour by finishing now. True: leave the driver.
    virtual bool animateFrame(double frameTime, bool shouldStop) = 0;
};

class QXAnimationDriver : public std::enable_shared_from_this<QXAnimationDriver> {
    struct PassKey { };

public:
    static const std::shared_ptr<QXAnimationDriver>& driver();
    explicit QXAnimationDriver(PassKey) { }

    void startAnimatingObject(const std::shared_ptr<QXAnimationTarget>& object);
    // An object not started is ignored.
    void stopAnimatingObject(const QXAnimationTarget* object);
    bool isAnimatingObject(const QXAnimationTarget* object) const;
    // "animatingObjects": what is started now, in starting order.
    const std::vector<std::shared_ptr<QXAnimationTarget>>& animatingObjects() const { return m_objects; }
    // A link is running (one that died is not).
    bool isRunning() const;

    // Seconds of the media clock (CACurrentMediaTime).
    static double now();

    // Reduced animation: motions that test it jump to their ends.
    bool useLowAnimation() const { return m_useLowAnimation; }
    void setUseLowAnimation(bool low) { m_useLowAnimation = low; }

    // "_animateCallback": one frame's step.
    static platform::runtime::HookSlot<void(QXAnimationDriver&)>& animateCallback();

private:
    void step();
    void startLinkIfNeeded();
    void dropDeadLink();
    void releaseLink();

    std::vector<std::shared_ptr<QXAnimationTarget>> m_objects;
    std::shared_ptr<platform::quartz::DisplayLink> m_link;
    bool m_useLowAnimation = false;
};

// platform::quartz::DisplayLink: frames as main-queue deadlines on the Dispatch clock; a link whose frame was dropped
// unrun turns invalid.
#include "platform/QuartzCore/DisplayLink.h"

#include <cmath>

#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/MediaTime.h"

namespace platform::quartz {

std::shared_ptr<DisplayLink> DisplayLink::create(double framesPerSecond, Callback callback)
{
    auto link = std::make_shared<DisplayLink>(PassKey{}, framesPerSecond, std::move(callback));
    link->scheduleFrom(dispatch::MonotonicClock::now());
    return link;
}

DisplayLink::DisplayLink(PassKey, double framesPerSecond, Callback callback)
    : m_framesPerSecond(std::isfinite(framesPerSecond) && framesPerSecond >= 1 ? framesPerSecond : 60)
    , m_callback(std::move(callback))
{
}

dispatch::TimePoint DisplayLink::frameTime(uint64_t frame) const
{
    const double nanoseconds = std::round(double(frame) * 1e9 / m_framesPerSecond);
    return m_origin + dispatch::Duration(int64_t(nanoseconds));
}

double DisplayLink::targetTimestamp() const
{
    return mediaTimeOf(frameTime(m_nextFrame));
}

void DisplayLink::scheduleFrom(dispatch::TimePoint origin)
{
    m_origin = origin;
    m_nextFrame = 1;
    m_timestamp = mediaTimeOf(origin);
    scheduleFrame();
}

void DisplayLink::scheduleFrame()
{
    const uint64_t generation = ++m_generation;
    // A frame dropped unrun (the deadlines a test's World drops as it ends)
    // was the link's last: nothing schedules another, so the link says so
    // by turning invalid, and its holder can make a new one.
    struct Pending {
        std::weak_ptr<DisplayLink> link;
        uint64_t generation = 0;
        bool ran = false;
        ~Pending()
        {
            auto self = link.lock();
            if (!ran && self && self->m_generation == generation && self->m_valid && !self->m_paused)
                self->invalidate();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->link = weak_from_this();
    pending->generation = generation;
    dispatch::Queue::main()->after(frameTime(m_nextFrame), [weak = weak_from_this(), generation, pending] {
        pending->ran = true;
        auto self = weak.lock();
        if (!self || self->m_generation != generation || self->m_paused || !self->m_valid)
            return;
        const auto now = dispatch::MonotonicClock::now();
        self->m_timestamp = mediaTimeOf(self->frameTime(self->m_nextFrame));
        // Late frames are dropped: the next is the first multiple after now.
        while (self->frameTime(self->m_nextFrame) <= now)
            ++self->m_nextFrame;
        self->scheduleFrame();
        // The callback may pause, invalidate or release the link: `self` keeps the link and
        // the copy keeps the callback alive until it returns.
        if (auto callback = self->m_callback)
            callback(*self);
    });
}

void DisplayLink::setPaused(bool paused)
{
    if (paused == m_paused || !m_valid)
        return;
    m_paused = paused;
    if (paused)
        ++m_generation;
    else
        scheduleFrom(dispatch::MonotonicClock::now());
}

void DisplayLink::invalidate()
{
    m_valid = false;
    ++m_generation;
    m_callback = nullptr;
}

} // namespace platform::quartz

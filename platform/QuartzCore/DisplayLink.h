// platform::quartz::DisplayLink: a callback on the main queue at every frame of a display.
#pragma once

// Frames come at whole multiples of 1 / framesPerSecond after the link
// started (rounded to the nanosecond, so they do not drift), on the Dispatch
// clock: a test World steps them as it moves virtual time, real runs wait
// for them as for any timer. A frame that comes late is not made up; the next
// one is the next multiple after now. The link is held by its creator and
// stops when released. Main queue only.
//
//     auto link = DisplayLink::create(120, [](DisplayLink& link) { draw(link.timestamp()); });
//     link->setPaused(true);

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Dispatch/Clock.h"

namespace platform::quartz {

class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
    struct PassKey { };

public:
    using Callback = std::function<void(DisplayLink& link)>;

    // Running from now; a rate that is not finite or below 1 is taken as 60.
    static std::shared_ptr<DisplayLink> create(double framesPerSecond, Callback callback);
    DisplayLink(PassKey, double framesPerSecond, Callback callback);

    double framesPerSecond() const { return m_framesPerSecond; }
    // Media time of the frame being delivered, and of the next one.
    double timestamp() const { return m_timestamp; }
    double targetTimestamp() const;
    double duration() const { return 1 / m_framesPerSecond; }

    bool isPaused() const { return m_paused; }
    // Resuming counts frames afresh from now.
    void setPaused(bool paused);
    // For good: no frame after this.
    void invalidate();
    bool isValid() const { return m_valid; }

private:
    void scheduleFrom(dispatch::TimePoint origin);
    void scheduleFrame();
    dispatch::TimePoint frameTime(uint64_t frame) const;

    double m_framesPerSecond;
    Callback m_callback;
    dispatch::TimePoint m_origin{};
    uint64_t m_nextFrame = 1;
    uint64_t m_generation = 0;
    double m_timestamp = 0;
    bool m_paused = false;
    bool m_valid = true;
};

} // namespace platform::quartz

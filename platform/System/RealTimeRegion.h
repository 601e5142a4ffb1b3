// platform::system::RealTimeRegion: marks the stretch of a thread that runs real-time work, for tools that watch it.
#pragma once

namespace platform::system {

// While one lives on a thread, that thread runs real-time work: an audio IO
// cycle, say, which must not lock, allocate or log. It costs one thread-local
// increment and decrement; nothing in the system reads it, but a test's guard
// (testing/RealTimeGuard.h) counts what a thread does inside. Real-time.
class RealTimeRegion {
public:
    RealTimeRegion() noexcept { ++depth(); }
    ~RealTimeRegion() { --depth(); }
    RealTimeRegion(const RealTimeRegion&) = delete;
    RealTimeRegion& operator=(const RealTimeRegion&) = delete;

    static bool isInside() noexcept { return depth() > 0; }

private:
    static int& depth() noexcept
    {
        static thread_local int t_depth = 0;
        return t_depth;
    }
};

} // namespace platform::system

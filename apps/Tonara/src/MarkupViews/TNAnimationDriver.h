// TNAnimationDriver: the process's one service that runs blocks repeatedly, each at a rate of its own, on the QX driver's frames.
#pragma once

// Main thread only. A block started with a rate (frames per second) is called
// on the first frame at which 1 / rate seconds of the media clock have passed
// since its last call (or its start), until it answers false or is stopped by
// its identifier: the driver's frame rate bounds every block, the rate only
// caps it, and late frames are not made up. Frame times are whole nanoseconds,
// so 60 Hz frames come 16,666,666 or 16,666,667 ns apart and two of them fall
// a hair short of 1/30 s: a span within a ten-thousandth of the interval
// counts as the whole interval (spansInterval), so that a rate that divides
// the frame rate gets every n-th frame, and one that does not gets the first
// frame after its interval. A rate of 0 never calls its block; a negative one
// calls it every frame. The service is
// registered with QXAnimationDriver while it holds a block, and leaves at the
// first frame that finds it holding none.
//
// Within one frame every block sees the same now. Blocks started during a
// frame wait for the next one. A block stopped during a frame (by another
// block, or by itself) is not called again in it, and each block stays alive
// until its own call returns, whatever it stops.
//
// The class "TNAnimationDriver" (an NSObject) is listed in the class registry,
// answering "shared"; its object answers "stopAnimatingWithId:",
// "animateFrame:shouldStop:" and "handleDisplayLinkUpdate" by selector.
//
//     auto id = TNAnimationDriver::shared()->startAnimatingWithFps(30, [] { return stillMoving(); });
//     TNAnimationDriver::shared()->stopAnimatingWithId(id);

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "QXAnimationDriver.h"

class TNAnimationDriver final : public QXAnimationTarget, public std::enable_shared_from_this<TNAnimationDriver> {
    struct PassKey { };

public:
    using Block = std::function<bool()>;

    // Made on first use, once, safely against concurrent first calls.
    static const std::shared_ptr<TNAnimationDriver>& shared();
    explicit TNAnimationDriver(PassKey) { }

    // The identifier is a fresh UUID's upper-case text. The block is not called from here.
    std::string startAnimatingWithFps(double fps, Block block);
    // An unknown identifier is ignored. The service leaves the QX driver at its next frame, not here.
    void stopAnimatingWithId(const std::string& identifier);

    // One tick; true (leave) when no block is left. Both arguments are ignored:
    // the driver asking to stop clears nothing.
    bool animateFrame(double frameTime, bool shouldStop) override;
    // One tick, for a display link's target.
    void handleDisplayLinkUpdate();

    // Whether `elapsed` seconds hold a whole `interval`, the rounding of frame
    // times to the clock's nanoseconds forgiven.
    static bool spansInterval(double elapsed, double interval);
    // The frames of `frame` seconds a span of `duration` lasts: the first
    // count whose frames span it, at least one.
    static int framesSpanning(double duration, double frame);

    size_t callbackCount() const { return m_callbacks.size(); }
    bool hasCallback(const std::string& identifier) const { return m_callbacks.contains(identifier); }

    struct Entry;

private:
    void tick();

    std::map<std::string, std::shared_ptr<Entry>> m_callbacks;
};

// World: the virtual clock and the hand-pumped main run loop that tests run against.
#pragma once

// The contract for tests:
// - Making a World switches the process to a virtual MonotonicClock (and host
//   timebase) and makes the calling thread the main thread. One World at a time.
// - Queues keep their real threads. A pool thread counts as active except
//   while it waits in this layer, so "every managed thread waits" is a state
//   the World can detect (quiescence).
// - runUntilIdle() serves the main run loop (main queue, main timers, idle
//   observers) in the default mode until nothing is ready on it and every
//   managed thread waits. Virtual time does not move.
// - advance(d) moves virtual time deadline by deadline up to now + d: at each
//   deadline it fires what is due (timers, after(), timed waits), then runs
//   until idle again before moving on. Equal deadlines fire in the order they
//   were scheduled. Nothing ever sleeps.
// - advanceUntil(predicate, limit) does the same, stopping at the first idle
//   point where the predicate holds; false when `limit` passed without it.
// - A sync() onto the main queue from another thread is served by the pump.
// - The pump fails the process with a dump of every thread and deadline when
//   managed threads make no progress for the watchdog's real time (30 s).
// - Real events (fd and signal sources, unmanaged std::threads) are not
//   ordered with virtual time; wait for them with runUntil(predicate).
// - The World's end drops the main loop's idle observers and every pending
//   deadline (they tend to capture the test's locals, already gone), runs
//   until idle, and restores the real clock. End a test idle: join or signal
//   what still waits before the locals it uses go away.
//
//     platform::testing::World world;
//     int fires = 0;
//     Queue::main()->after(100ms, [&] { ++fires; });
//     world.advance(99ms);   // fires == 0
//     world.advance(1ms);    // fires == 1

#include <functional>

#include "platform/Dispatch/Clock.h"

namespace platform::testing {

class World {
public:
    struct Options {
        dispatch::Timebase timebase{1, 1};
        dispatch::Duration watchdog = std::chrono::seconds(30);
    };

    World();
    explicit World(Options options);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* current();

    void runUntilIdle();
    void advance(dispatch::Duration duration);
    bool advanceUntil(const std::function<bool()>& predicate, dispatch::Duration limit);
    // Pumps the main run loop, without moving virtual time, until `predicate`
    // holds, waiting for real events in between.
    void runUntil(const std::function<bool()>& predicate);

    dispatch::TimePoint now() const { return dispatch::MonotonicClock::now(); }

private:
    void step(bool quietIsFailure);
};

} // namespace platform::testing

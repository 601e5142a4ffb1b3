// World: installs the virtual clock and pumps the main run loop for tests.
#include "platform/Dispatch/testing/World.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/Scheduler.h"
#include "platform/Dispatch/testing/ClockLink.h"
#include "platform/Foundation/Check.h"

namespace platform::testing {

using dispatch::RunLoop;
using dispatch::Scheduler;

namespace {

World* s_current = nullptr;
// The virtual clock starts an hour after boot, so a time minus a small delay
// stays positive.
constexpr dispatch::TimePoint kStart{std::chrono::hours(1)};

void step(bool quietIsFailure)
{
    Scheduler& scheduler = Scheduler::shared();
    // The watchdog is real time: a hung test fails with a dump instead of hanging.
    if (!scheduler.park(dispatch::currentThread(), dispatch::clock_control::realNow() + scheduler.watchdog(),
            "the test's pump")
        && (quietIsFailure || !scheduler.isQuiescent()))
        platform::fail("watchdog: the test's pump saw no progress\n" + scheduler.dump());
}

} // namespace

namespace detail {

ClockLink* s_leadingLink = nullptr;

void runLocalUntilIdle()
{
    RunLoop& loop = RunLoop::main();
    Scheduler& scheduler = Scheduler::shared();
    const std::string mode = RunLoop::kDefaultMode;
    for (;;) {
        if (loop.runReady(mode))
            continue;
        loop.notifyIdle(mode);
        if (loop.hasReady(mode))
            continue;
        if (scheduler.isQuiescent()) {
            // Nothing managed runs, so nothing managed can post any more.
            if (!loop.hasReady(mode))
                return;
            continue;
        }
        step(false);
    }
}

} // namespace detail

World::World() : World(Options{}) { }

World::World(Options options)
{
    platform::check(s_current == nullptr, "one World at a time");
    s_current = this;
    Scheduler& scheduler = Scheduler::shared();
    scheduler.setMainThread(&dispatch::currentThread());
    scheduler.setWatchdog(options.watchdog);
    scheduler.clearDeadlines();
    RunLoop::main().reset();
    dispatch::clock_control::useVirtualClock(kStart, options.timebase);
    scheduler.clockModeChanged();
}

World::~World()
{
    platform::check(detail::s_leadingLink == nullptr, "a World's link ends before it");
    // Observers and deadlines usually capture the test's locals, which are
    // gone by now; drop them first, then let the threads come to rest.
    Scheduler& scheduler = Scheduler::shared();
    RunLoop::main().dropIdleObservers();
    scheduler.clearDeadlines();
    runUntilIdle();
    scheduler.clearDeadlines();
    RunLoop::main().reset();
    dispatch::clock_control::useRealClock();
    scheduler.clockModeChanged();
    s_current = nullptr;
}

World* World::current()
{
    return s_current;
}

void World::runUntilIdle()
{
    if (detail::s_leadingLink)
        detail::s_leadingLink->settle();
    else
        detail::runLocalUntilIdle();
}

void World::advance(dispatch::Duration duration)
{
    advanceUntil([] { return false; }, duration);
}

bool World::advanceUntil(const std::function<bool()>& predicate, dispatch::Duration limit)
{
    Scheduler& scheduler = Scheduler::shared();
    const dispatch::TimePoint target = now() + limit;
    for (;;) {
        runUntilIdle();
        if (predicate())
            return true;
        std::optional<dispatch::TimePoint> next = scheduler.nextDeadline();
        ClockLink* link = detail::s_leadingLink;
        if (link) {
            // runUntilIdle() settled the followers and read their deadlines then.
            const std::optional<dispatch::TimePoint> theirs = link->followersDeadline();
            if (theirs && (!next || *theirs < *next))
                next = theirs;
        }
        if (!next || *next > target)
            break;
        if (*next > now())
            dispatch::clock_control::setVirtualNow(*next);
        // Even without a move: a follower's deadline that is due fires on news of one.
        if (link)
            link->moved(now());
        scheduler.fireDue();
    }
    dispatch::clock_control::setVirtualNow(target);
    if (detail::s_leadingLink)
        detail::s_leadingLink->moved(target);
    runUntilIdle();
    return predicate();
}

void World::runUntil(const std::function<bool()>& predicate)
{
    RunLoop& loop = RunLoop::main();
    Scheduler& scheduler = Scheduler::shared();
    const dispatch::TimePoint giveUp = dispatch::clock_control::realNow() + scheduler.watchdog();
    for (;;) {
        while (loop.runReady(RunLoop::kDefaultMode)) {
        }
        if (predicate())
            return;
        // What the predicate reads may change on threads that cannot wake us
        // (real events, unmanaged threads), so look again every millisecond.
        if (dispatch::clock_control::realNow() > giveUp)
            platform::fail("watchdog: runUntil's condition never held\n" + scheduler.dump());
        scheduler.park(dispatch::currentThread(), dispatch::clock_control::realNow() + std::chrono::milliseconds(1),
            "the test's pump");
    }
}

} // namespace platform::testing

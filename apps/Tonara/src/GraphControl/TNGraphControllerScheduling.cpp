// TNGraphController: how requests for a pass are coalesced on the update queue, and the temporary volume smoothing.
#include "TNGraphController.h"
#include "platform/Dispatch/Seconds.h"

#include <chrono>

using platform::dispatch::durationFromSeconds;


namespace {

using namespace std::chrono_literals;
using Counter = int64_t TNGraphController::ClassState::*;

constexpr double kDefaultSmoothing = 0.1;

std::mutex s_passMutex;
// Shared so that a caller can copy the pointer under the lock and run the handler outside it;
// replacing the handler meanwhile does not destroy the one still running.
std::shared_ptr<const std::function<void(bool)>> s_requestHandler;  // Guarded by s_passMutex.

// The returned number is the request's ticket: it stays current until the same counter is bumped
// again.
int64_t bump(Counter counter)
{
    std::lock_guard lock(*TNGraphController::updateLock());
    return ++(TNGraphController::classState().*counter);
}

bool stillCurrent(Counter counter, int64_t generation)
{
    std::lock_guard lock(*TNGraphController::updateLock());
    return TNGraphController::classState().*counter == generation;
}

// On the update queue: runs the pass unless asleep or superseded.
void scheduledPass(Counter counter, int64_t generation)
{
    if (TNGraphController::classState().asleep.load())
        return;
    if (stillCurrent(counter, generation))
        TNGraphController::updateControllers();
}

void proxyPlayerEnded()
{
    TNGraphController::updateWithImmediately(false);
}

} // namespace

void TNGraphController::updateWithImmediately(bool immediately)
{
    std::shared_ptr<const std::function<void(bool)>> handler;
    {
        std::lock_guard lock(s_passMutex);
        handler = s_requestHandler;
    }
    // A handler takes over the request entirely, and nothing is scheduled here. It is called
    // without s_passMutex held, so it may replace itself without deadlock.
    if (handler && *handler) {
        (*handler)(immediately);
        return;
    }
    if (classState().runningForPreviews.load())
        return;
    const auto& queue = updateQueue();
    // The immediate pass has its own counter, so a later deferred request does not cancel it. The
    // deferred pass below still follows.
    if (immediately) {
        const int64_t generation = bump(&ClassState::immediateUpdateGeneration);
        queue->async([generation] { scheduledPass(&ClassState::immediateUpdateGeneration, generation); });
    }
    startProxyPlayersIfNeeded();
    const int64_t refresh = bump(&ClassState::effectHostRefreshGeneration);
    queue->after(50ms, [refresh] { refreshSharedEffectHosts(refresh); });
    // Requests at 0, 100 and 150 ms take three tickets; the timers at 200 and 300 ms find theirs
    // outdated, and one pass runs at 350 ms.
    const int64_t deferred = bump(&ClassState::deferredUpdateGeneration);
    queue->after(200ms, [deferred] { scheduledPass(&ClassState::deferredUpdateGeneration, deferred); });
}

void TNGraphController::setUpdateRequestHandler(std::function<void(bool)> handler)
{
    // An empty function is stored as null, which brings back the normal scheduling.
    auto held = handler ? std::make_shared<const std::function<void(bool)>>(std::move(handler)) : nullptr;
    std::lock_guard lock(s_passMutex);
    s_requestHandler = std::move(held);
}

void TNGraphController::updateWithVolumeSmoothingWithDuration(double seconds)
{
    updateQueue()->async([seconds] {
        ClassState& state = classState();
        // Touched only on the update queue, so this counter needs no lock.
        const int64_t generation = ++state.smoothingGeneration;
        state.smoothing.store(seconds);
        const auto delay = durationFromSeconds(std::max(seconds, 0.0));
        updateQueue()->after(delay, [generation] {
            ClassState& later = classState();
            // A newer call owns the value now. After 2 s asked at 0 and 1 s asked at 0.5, the
            // default returns at 1.5, and the timer at 2.0 does nothing.
            if (later.smoothingGeneration != generation)
                return;
            later.smoothing.store(kDefaultSmoothing);
            updateWithImmediately(false);
        });
    });
    updateWithImmediately(false);
}

void TNGraphController::startProxyPlayersIfNeeded()
{
    auto start = [] {
        if (classState().asleep.load())
            return;
        // A helper that fails to start is asked for again by the next request.
        (void)startProxyPlayers(proxyPlayerRequests(), proxyPlayerEnded);
    };
    // On the queue the helpers are started before the caller goes on; from elsewhere the work is
    // posted.
    if (updateQueue()->isCurrent())
        start();
    else
        updateQueue()->async(start);
}

platform::Result<void> TNGraphController::syncProxyPlayerProcesses()
{
    return syncProxyPlayers(proxyPlayerRequests(), proxyPlayerEnded);
}

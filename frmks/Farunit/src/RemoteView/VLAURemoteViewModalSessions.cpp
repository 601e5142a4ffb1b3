// VLAURemoteViewModalSessions: the pending stops and their retry timer.
#include "VLAURemoteViewModalSessions.h"

#include "VLAURemoteViewSwitches.h"
#include "VLAURemoteViewTypes.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"

#include <chrono>
#include <map>

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::ModalResponse;
using platform::appkit::Window;
using platform::dispatch::RunLoop;
using platform::dispatch::RunLoopTimer;

namespace {

using namespace std::chrono_literals;
// Keeps a stop code for each window whose modal session should end and applies it once that window
// is the application's modal window. Requests, reported session ends and a repeating timer all
// lead to stopTopModalSessionIfPending(), which stops at most one session per pass. The timer
// exists only while codes wait.
constexpr auto kRetryInterval = 250ms;

// Main thread only.
struct PendingStops {
    // Ordered by owner rather than by address, so an entry keeps its place after its window is
    // released and can still be found and erased.
    std::map<std::weak_ptr<Window>, ModalResponse, std::owner_less<std::weak_ptr<Window>>> codes;
    std::shared_ptr<RunLoopTimer> timer;
};

PendingStops& pending()
{
    static auto* stops = new PendingStops;
    return *stops;
}

void dropReleasedWindows(PendingStops& stops)
{
    std::erase_if(stops.codes, [](const auto& entry) { return entry.first.expired(); });
}

void stopTopModalSessionIfPending()
{
    PendingStops& stops = pending();
    dropReleasedWindows(stops);
    Application& application = Application::shared();
    // Only the innermost session can be stopped. With codes for A and B while B is modal, this
    // pass stops B, and A waits for a later pass that finds it modal.
    if (auto modal = application.modalWindow()) {
        auto found = stops.codes.find(modal);
        if (found != stops.codes.end()) {
            // Copied first, because the erase invalidates `found`. The entry goes before the stop,
            // so the code is used once.
            ModalResponse code = found->second;
            stops.codes.erase(found);
            if (VLAURemoteViewTraceEnabled())
                VLAURemoteViewLog("stopping modal session for " + modal->className() + " (" + std::to_string(code) + ")");
            application.stopModalWithCode(code);
            // Wakes a modal run that waits for an event.
            application.postEvent(Event::otherEvent(EventType::ApplicationDefined, {}, 0, 0, 0, 0, 0, 0), false);
        }
    }
    if (stops.codes.empty() && stops.timer) {
        stops.timer->invalidate();
        stops.timer.reset();
    }
}

} // namespace

void VLAURemoteViewStopModalSession(const std::shared_ptr<Window>& window, ModalResponse code)
{
    if (!window)
        return;
    PendingStops& stops = pending();
    stops.codes[window] = code;
    stopTopModalSessionIfPending();
    // If the pass above already used the last code, no timer is made; otherwise one timer serves
    // all waiting windows.
    if (!stops.codes.empty() && !stops.timer) {
        stops.timer = RunLoopTimer::create(platform::dispatch::MonotonicClock::now() + kRetryInterval, kRetryInterval,
            [](RunLoopTimer&) { stopTopModalSessionIfPending(); });
        // The common modes include the modal-panel mode a modal run serves.
        RunLoop::main().addTimer(stops.timer, RunLoop::kCommonModes);
    }
}

void VLAURemoteViewModalSessionDidEnd(const std::shared_ptr<Window>& window)
{
    PendingStops& stops = pending();
    if (stops.codes.empty())
        return;
    // Forgets the code of a session that is over, so it cannot stop a later session of the same
    // window.
    if (window)
        stops.codes.erase(window);
    stopTopModalSessionIfPending();
}

// Delayed performs per receiver and selector: one run a moment later however many requests come, and cancelling it.
#pragma once

// The menus' coalescing of deferred steps (an item's teardown, a rebuild):
// a request for a receiver and selector that is pending already is merged
// into it, so the step runs once, after the first request's delay. The step
// runs on the main queue, which the main run loop serves in its common
// modes, so it runs while a menu tracks; it does not run when its receiver
// has gone meanwhile. Main thread.
//
//     coalescePerformSelector(menu, "rebuild", 100ms, [weak] { ... });
//     cancelPreviousPerformRequests(*menu, "rebuild");   // the pending one never runs

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Dispatch/Clock.h"

void coalescePerformSelector(const std::shared_ptr<const void>& receiver, std::string selector,
    platform::dispatch::Duration delay, std::function<void()> step);
// Nothing when none is pending.
void cancelPreviousPerformRequests(const void* receiver, std::string_view selector);
bool hasPendingPerformRequest(const void* receiver, std::string_view selector);
// Every pending request, as a test's world ends with its deadlines.
void cancelAllPerformRequests();

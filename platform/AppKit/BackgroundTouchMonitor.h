// platform::appkit::BackgroundTouchMonitors: the platform's private monitors of touches that land anywhere on the
// pointing surface, whether or not a window of this application is under them, and the touches they hear.
#pragma once

// Private class members: code looks them up by selector and finds them only
// while they are offered. Linux has no such touches, so they are missing
// unless a test offers them and delivers the touches itself. A monitor lives
// until it is removed or its token is dropped; one made with excluded
// contexts never hears a touch that lands on one of them (content another
// process draws into this application's windows, say). The plain form is a
// member code may replace through its slot. Main thread.
//
//     BackgroundTouchMonitors::offer();
//     auto token = BackgroundTouchMonitors::addBackgroundTouchMonitorWithHandler(
//         [](const BackgroundTouch& touch) { track(touch.location); }, std::set<uint32_t> {guestContext});
//     BackgroundTouchMonitors::deliverTouch({guestContext, {10, 10}});   // not heard

#include "platform/Foundation/Geometry.h"
#include "platform/ObjectRuntime/HookSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace platform::appkit {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct BackgroundTouch {
    uint32_t contextId = 0;     // the window server's context under the touch; 0 for none
    CGPoint location {};        // screen coordinates
    TouchPhase phase = TouchPhase::Began;
    uint64_t identity = 0;      // the same for every phase of one finger's touch
    double timestamp = 0;       // seconds of the Dispatch clock
};

// What the add members answer and removeMonitor takes. Code that answers a
// monitor of its own in place of the platform's makes it one of these.
class TouchMonitorToken {
public:
    virtual ~TouchMonitorToken() = default;
    // What removeMonitor does with the token: the platform's own stop hearing.
    virtual void removeMonitor() = 0;
};

class BackgroundTouchMonitors {
public:
    using Handler = std::function<void(const BackgroundTouch&)>;
    static constexpr std::string_view kAddSelector = "addBackgroundTouchMonitorWithHandler:";
    static constexpr std::string_view kAddExcludingSelector = "addBackgroundTouchMonitorWithHandler:excludingContextIDs:";

    // The members exist from offer() to withdraw(); withdrawing drops every
    // monitor and every replacement installed meanwhile.
    static void offer();
    static void withdraw();
    static bool respondsToSelector(std::string_view selector);

    // Nothing while the members are missing.
    static std::shared_ptr<TouchMonitorToken> addBackgroundTouchMonitorWithHandler(Handler handler)
    {
        return addHook()(std::move(handler));
    }
    // The member behind the plain form.
    static runtime::HookSlot<std::shared_ptr<TouchMonitorToken>(Handler)>& addHook();
    // `excludedContexts` none: every touch is heard.
    static std::shared_ptr<TouchMonitorToken> addBackgroundTouchMonitorWithHandler(Handler handler,
        const std::optional<std::set<uint32_t>>& excludedContexts);
    static void removeMonitor(const std::shared_ptr<TouchMonitorToken>& token);

    // The platform hears a touch: each live monitor whose exclusions do not
    // hold its context gets it, in the order they were added.
    static void deliverTouch(const BackgroundTouch& touch);
    // Each live platform monitor's exclusions, in the order they were added (none: it excludes nothing).
    static std::vector<std::optional<std::set<uint32_t>>> liveMonitorExclusions();
};

} // namespace platform::appkit

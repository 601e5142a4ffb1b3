// platform::appkit::HostedInput: hosted regions, context windows and the routing of one pointer event.
#include "platform/AppKit/HostedInput.h"

#include "platform/AppKit/Window.h"
#include "platform/QuartzCore/Context.h"

#include <map>

namespace platform::appkit {

namespace {

// Main thread only.
struct Routes {
    std::map<uint32_t, std::vector<HostedRegion>> regions; // by host window
    std::map<uint32_t, uint32_t> contextWindows;
};

Routes& routes()
{
    static auto* shared = new Routes;
    return *shared;
}

bool deliver(uint32_t windowNumber, Event event, CGPoint screenPoint)
{
    auto window = Window::windowWithWindowNumber(windowNumber);
    if (!window)
        return false;
    event.windowNumber = windowNumber;
    event.locationInWindow = window->convertPointFromScreen(screenPoint);
    window->sendEvent(event);
    return true;
}

} // namespace

void HostedInput::setHostedRegions(uint32_t hostWindowNumber, std::vector<HostedRegion> regions)
{
    if (regions.empty())
        routes().regions.erase(hostWindowNumber);
    else
        routes().regions[hostWindowNumber] = std::move(regions);
}

void HostedInput::setContextWindow(uint32_t contextId, uint32_t windowNumber)
{
    if (windowNumber == 0)
        routes().contextWindows.erase(contextId);
    else
        routes().contextWindows[contextId] = windowNumber;
}

uint32_t HostedInput::routePointerEvent(Event event)
{
    const CGPoint point = event.locationInWindow;
    const uint32_t under = Window::windowNumberAtPoint(point);
    if (auto found = routes().regions.find(under); found != routes().regions.end()) {
        for (const HostedRegion& region : found->second) {
            if (!CGRectContainsPoint(region.screenRect, point))
                continue;
            auto context = quartz::Context::withId(region.contextId);
            auto target = routes().contextWindows.find(region.contextId);
            const bool wanted = context && (context->eventMask() & (uint64_t(1) << uint32_t(event.type)));
            if (wanted && target != routes().contextWindows.end() && deliver(target->second, event, point))
                return target->second;
            break;
        }
    }
    return under && deliver(under, event, point) ? under : 0;
}

void HostedInput::reset()
{
    routes() = Routes {};
}

} // namespace platform::appkit

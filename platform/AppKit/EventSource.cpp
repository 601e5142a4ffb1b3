// platform::appkit::EventSource: the time the window server last saw each type of event.
#include "platform/AppKit/EventSource.h"

#include <map>
#include <mutex>

#include "platform/Dispatch/Uptime.h"

namespace platform::appkit {

namespace {

std::mutex s_lock;

std::map<EventType, double>& lastSeen()   // Guarded by s_lock.
{
    static auto* seen = new std::map<EventType, double>();   // Never destroyed: any thread may ask while the process exits.
    return *seen;
}

} // namespace

double EventSource::secondsSinceLastEventType(EventType type)
{
    const double now = dispatch::systemUptime();
    std::lock_guard lock(s_lock);
    auto found = lastSeen().find(type);
    return found == lastSeen().end() ? now : now - found->second;
}

void EventSource::noteEvent(const Event& event)
{
    std::lock_guard lock(s_lock);
    lastSeen()[event.type] = event.timestamp;
}

void EventSource::noteEventNow(EventType type)
{
    const double now = dispatch::systemUptime();
    std::lock_guard lock(s_lock);
    lastSeen()[type] = now;
}

void EventSource::resetForTesting()
{
    std::lock_guard lock(s_lock);
    lastSeen().clear();
}

} // namespace platform::appkit

// Delayed performs: the pending requests by receiver and selector, run from the main queue.
#include "MenuDelayedPerform.h"

#include <cstdint>
#include <map>
#include <utility>

#include "platform/Dispatch/Queue.h"

namespace {

using Key = std::pair<const void*, std::string>;

struct Pending {
    uint64_t request;
    std::weak_ptr<const void> receiver;
    std::function<void()> step;
};

// Process-wide, main thread only. A request number tells a pending step from
// a later one made for the same key after a cancellation.
std::map<Key, Pending, std::less<>>& pendingRequests()
{
    static auto& pending = *new std::map<Key, Pending, std::less<>>;
    return pending;
}

uint64_t& lastRequest()
{
    static uint64_t last = 0;
    return last;
}

} // namespace

void coalescePerformSelector(const std::shared_ptr<const void>& receiver, std::string selector,
    platform::dispatch::Duration delay, std::function<void()> step)
{
    Key key {receiver.get(), std::move(selector)};
    auto found = pendingRequests().find(key);
    if (found != pendingRequests().end()) {
        // A receiver gone leaves its address free for another object.
        if (!found->second.receiver.expired())
            return;
        pendingRequests().erase(found);
    }
    const uint64_t request = ++lastRequest();
    pendingRequests().emplace(key, Pending {request, receiver, std::move(step)});
    platform::dispatch::Queue::main()->after(delay, [key, request] {
        auto found = pendingRequests().find(key);
        if (found == pendingRequests().end() || found->second.request != request)
            return;
        Pending pending = std::move(found->second);
        pendingRequests().erase(found);
        if (auto alive = pending.receiver.lock())
            pending.step();
    });
}

void cancelPreviousPerformRequests(const void* receiver, std::string_view selector)
{
    auto found = pendingRequests().find(std::make_pair(receiver, std::string(selector)));
    if (found != pendingRequests().end())
        pendingRequests().erase(found);
}

bool hasPendingPerformRequest(const void* receiver, std::string_view selector)
{
    return pendingRequests().contains(std::make_pair(receiver, std::string(selector)));
}

void cancelAllPerformRequests()
{
    pendingRequests().clear();
}

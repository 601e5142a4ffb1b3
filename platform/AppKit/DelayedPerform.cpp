// platform::appkit::DelayedPerform: the pending requests, kept by target and selector.
#include "platform/AppKit/DelayedPerform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/WorkItem.h"

namespace platform::appkit {
namespace {

struct Request {
    const void* target;
    std::string selector;
    uint64_t number;
    std::shared_ptr<dispatch::WorkItem> item;
};

uint64_t s_lastNumber = 0;

// Main thread only.
std::vector<Request>& requests()
{
    static auto* pending = new std::vector<Request>;
    return *pending;
}

void forget(uint64_t number)
{
    std::erase_if(requests(), [number](const Request& request) { return request.number == number; });
}

} // namespace

void DelayedPerform::perform(const std::shared_ptr<const void>& target, std::string selector, double seconds,
    std::function<void()> send)
{
    const uint64_t number = ++s_lastNumber;
    std::weak_ptr<const void> weakTarget = target;
    auto item = dispatch::WorkItem::create([number, weakTarget, send = std::move(send)] {
        forget(number);
        if (weakTarget.lock())
            send();
    });
    requests().push_back({target.get(), std::move(selector), number, item});
    const auto delay = std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
    dispatch::Queue::main()->after(delay, item);
}

void DelayedPerform::cancelPrevious(const void* target, std::string_view selector)
{
    std::erase_if(requests(), [&](const Request& request) {
        if (request.target != target || request.selector != selector)
            return false;
        request.item->cancel();
        return true;
    });
}

int DelayedPerform::pendingCount(const void* target, std::string_view selector)
{
    return int(std::count_if(requests().begin(), requests().end(),
        [&](const Request& request) { return request.target == target && request.selector == selector; }));
}

} // namespace platform::appkit

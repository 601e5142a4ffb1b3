// platform::appkit::requireMainThread: the record of calls made off the main thread.
#include "platform/AppKit/MainThreadChecker.h"

#include "platform/Dispatch/Thread.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <set>

namespace platform::appkit {
namespace {

constexpr size_t kKept = 64;

struct Violations {
    std::mutex lock;
    std::deque<std::string> latest;      // Guarded by lock.
    std::set<std::string, std::less<>> told;   // Guarded by lock.
};

Violations& violations()
{
    static auto* shared = new Violations;   // Never destroyed: windows may be touched while the process exits.
    return *shared;
}

} // namespace

void requireMainThread(std::string_view call)
{
    if (dispatch::isMainThread())
        return;
    auto& shared = violations();
    bool first = false;
    {
        std::lock_guard lock(shared.lock);
        shared.latest.emplace_back(call);
        if (shared.latest.size() > kKept)
            shared.latest.pop_front();
        first = shared.told.emplace(call).second;
    }
    if (first)
        std::fprintf(stderr, "%.*s must be used from the main thread only\n", int(call.size()), call.data());
}

std::vector<std::string> mainThreadViolations()
{
    auto& shared = violations();
    std::lock_guard lock(shared.lock);
    return {shared.latest.begin(), shared.latest.end()};
}

void clearMainThreadViolations()
{
    auto& shared = violations();
    std::lock_guard lock(shared.lock);
    shared.latest.clear();
    shared.told.clear();
}

} // namespace platform::appkit

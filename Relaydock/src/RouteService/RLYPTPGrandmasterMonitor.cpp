// RLYPTPGrandmasterMonitor: the grandmaster of the system's time-synchronisation domain, each change reported on a queue.
#include "RLYPTPGrandmasterMonitor.h"

#include "RLYDebugLog.h"
#include "ZLDebug.h"

#include "platform/System/SystemRoot.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <dlfcn.h>

namespace {

using ChangeCallback = void (*)(void* clock, void* context, uint64_t identity);

// Binds the time-synchronisation framework at run time, makes a clock for the system's domain and
// turns its raw callbacks into ordered change reports. The functions are resolved under one lock
// and cached; each monitor keeps its own copy. A callback carries only a token, which a second
// lock's table maps to the monitor's state, and the report then moves to the monitor's queue,
// where it is compared with the last known identity. Ending works backwards: mark the state ended,
// drop the token, remove the callback, dispose of the clock.
struct TimeSyncFunctions {
    void* library = nullptr;
    uint64_t (*systemDomainClockIdentifier)() = nullptr;
    void* (*clockCreateWithClockIdentifier)(uint64_t) = nullptr;
    void (*clockDispose)(void*) = nullptr;
    uint64_t (*clockGetGrandmasterIdentity)(void*) = nullptr;
    void (*clockSetGrandmasterChangeCallback)(void*, ChangeCallback, void*) = nullptr;
};

std::mutex s_timeSyncLock;
std::optional<TimeSyncFunctions> s_timeSync;   // Guarded by s_timeSyncLock; resolved once, empty functions when absent.

// Stores what dlsym found, null included, so a failed chain of lookups can leave some pointers set
// and others not; the caller blanks them all.
template <typename Function>
bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Returns a copy. A failed lookup is cached as well, so a missing framework is not searched for
// again until forgetTimeSync.
TimeSyncFunctions timeSync()
{
    std::lock_guard lock(s_timeSyncLock);
    if (s_timeSync)
        return *s_timeSync;
    TimeSyncFunctions found;
    const std::string path = platform::system::SystemRoot::path(RLYPTPGrandmasterMonitor::kFrameworkPath);
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    found.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // All five or none: a framework that lacks one is treated as absent.
    if (found.library
        && !(find(found.library, "TimeSyncSystemDomainClockIdentifier", found.systemDomainClockIdentifier)
            && find(found.library, "TimeSyncClockCreateWithClockIdentifier", found.clockCreateWithClockIdentifier)
            && find(found.library, "TimeSyncClockDispose", found.clockDispose)
            && find(found.library, "TimeSyncClockGetgPTPGrandmasterIdentity", found.clockGetGrandmasterIdentity)
            && find(found.library, "TimeSyncClockSetgPTPGrandmasterChangeCallback", found.clockSetGrandmasterChangeCallback))) {
        dlclose(found.library);
        // Back to null throughout, so that testing `library` alone tells whether the functions can
        // be called.
        found = TimeSyncFunctions();
    }
    s_timeSync = found;
    return found;
}

std::string identityText(uint64_t identity)
{
    // Needs 19 bytes: the prefix, 16 digits and the terminator. Identity 0x1a becomes
    // 0x000000000000001a.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, identity);
    return text;
}

} // namespace

// Kept apart from the monitor so that a callback or queued block can hold it for a moment while
// the monitor itself is being destroyed.
struct RLYPTPGrandmasterMonitor::State {
    TimeSyncFunctions functions;       // Those the clock was made with, to the end.
    std::shared_ptr<platform::dispatch::Queue> queue;
    Handler handler;
    uint64_t grandmaster = 0;          // On queue, once watching.
    std::atomic<bool> ended = false;

    void changed(uint64_t identity)
    {
        if (ended.load() || identity == grandmaster)
            return;
        const uint64_t old = grandmaster;
        // Stored before the handler runs, so a handler that asks for the grandmaster gets the new
        // identity.
        grandmaster = identity;
        RLYDebugLog(ZLLogLevelInfo, "RLYPTPGrandmasterMonitor: grandmaster changed " + identityText(old) + " -> " + identityText(identity));
        if (handler)
            handler(old, identity);
    }
};

namespace {

// The monitors a callback may reach, by the number given as its context.
std::mutex s_monitorsLock;
// Allocated once and never freed, so a callback that arrives during process exit still finds a
// table.
std::map<uintptr_t, std::weak_ptr<RLYPTPGrandmasterMonitor::State>>& monitors()
{
    static auto* table = new std::map<uintptr_t, std::weak_ptr<RLYPTPGrandmasterMonitor::State>>();
    return *table;
}
// Starts at 1, so a null context, which reads as 0, matches no monitor.
uintptr_t s_nextToken = 1;   // Guarded by s_monitorsLock.

void grandmasterChanged(void*, void* context, uint64_t identity)
{
    std::shared_ptr<RLYPTPGrandmasterMonitor::State> state;
    {
        // Held for the lookup only; the dispatch below happens without it.
        std::lock_guard lock(s_monitorsLock);
        auto found = monitors().find(reinterpret_cast<uintptr_t>(context));
        if (found == monitors().end())
            return;
        state = found->second.lock();
    }
    if (!state)
        return;
    // The queued block holds the state weakly, so pending reports do not keep an ended monitor's
    // handler alive.
    std::weak_ptr<RLYPTPGrandmasterMonitor::State> weak = state;
    state->queue->async([weak, identity] {
        if (auto alive = weak.lock())
            alive->changed(identity);
    });
}

} // namespace

RLYPTPGrandmasterMonitor::RLYPTPGrandmasterMonitor(std::shared_ptr<platform::dispatch::Queue> queue, Handler handler)
    : m_state(std::make_shared<State>())
{
    m_state->queue = std::move(queue);
    m_state->handler = std::move(handler);
    m_state->functions = timeSync();
    const TimeSyncFunctions& functions = m_state->functions;
    // Without the library both function pointers are null, so neither may be called.
    void* clock = functions.library ? functions.clockCreateWithClockIdentifier(functions.systemDomainClockIdentifier()) : nullptr;
    if (!clock) {
        RLYDebugLog(ZLLogLevelError, "RLYPTPGrandmasterMonitor: TimeSync clock unavailable");
        return;
    }
    m_clock = clock;
    // The baseline that reports are compared with. It can be written off the queue because no
    // callback is registered yet.
    m_state->grandmaster = functions.clockGetGrandmasterIdentity(clock);
    {
        // The token has to be in the table before the callback is set, since the first call may
        // come at once and would otherwise find nothing.
        std::lock_guard lock(s_monitorsLock);
        m_token = s_nextToken++;
        monitors().emplace(m_token, m_state);
    }
    functions.clockSetGrandmasterChangeCallback(clock, grandmasterChanged, reinterpret_cast<void*>(m_token));
    RLYDebugLog(ZLLogLevelDebug, "RLYPTPGrandmasterMonitor: grandmaster " + identityText(m_state->grandmaster));
}

RLYPTPGrandmasterMonitor::~RLYPTPGrandmasterMonitor()
{
    // Set first, so that changes already waiting on the queue are ignored even if their block
    // still gets hold of the state.
    m_state->ended = true;
    if (!m_clock)
        return;
    {
        std::lock_guard lock(s_monitorsLock);
        monitors().erase(m_token);
    }
    // The callback goes before the clock it belongs to.
    const TimeSyncFunctions& functions = m_state->functions;
    functions.clockSetGrandmasterChangeCallback(m_clock, nullptr, nullptr);
    functions.clockDispose(m_clock);
}

uint64_t RLYPTPGrandmasterMonitor::grandmaster() const
{
    return m_state->grandmaster;
}

void RLYPTPGrandmasterMonitor::forgetTimeSync()
{
    std::lock_guard lock(s_timeSyncLock);
    // The cache may hold an empty set, with no library to close. Copies of these pointers dangle
    // once the library is unloaded, hence no live monitor may remain.
    if (s_timeSync && s_timeSync->library)
        dlclose(s_timeSync->library);
    s_timeSync.reset();
}

// TNAudioDebugLog: the one-time look-up of the debugger and the write.
#include "TNAudioDebugLog.h"

#include <atomic>

#include "MWCoalesceOnMainQueue.h"
#include "MWDebugCenter.h"

using namespace std::chrono_literals;

namespace {

// Atomics rather than plain globals: first calls from several threads race here.
std::atomic<bool> s_found{false};
std::atomic<bool> s_active{false};

} // namespace

bool TNAudioDebugLogIsActive()
{
    if (!s_found.load(std::memory_order_acquire)) {
        MWDebugCenter* center = MWDebugCenter::sharedCenter();
        auto debugger = center ? center->debuggerNamed(TNAudioDebuggerName) : nullptr;
        if (!debugger)
            return false;
        s_active.store(debugger->isActive(), std::memory_order_relaxed);
        s_found.store(true, std::memory_order_release);
    }
    return s_active.load(std::memory_order_relaxed);
}

void TNAudioDebugLogWrite(std::string text, std::optional<std::string> key)
{
    if (!key) {
        MWLogDebuggerMessage(TNAudioDebuggerName, text);
        return;
    }
    MWCoalesceOnMainQueue(*key, [text = std::move(text)] { MWLogDebuggerMessage(TNAudioDebuggerName, text); }, 300ms);
}

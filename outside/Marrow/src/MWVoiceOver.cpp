// MWIsVoiceOverActive: one process-wide flag.
#include "MWVoiceOver.h"

#include <atomic>

namespace {
// Relaxed access is enough because the flag stands alone: no other data is published through it.
std::atomic<bool> voiceOverActive{false};
}

bool MWIsVoiceOverActive()
{
    return voiceOverActive.load(std::memory_order_relaxed);
}

void MWSetVoiceOverActive(bool active)
{
    voiceOverActive.store(active, std::memory_order_relaxed);
}

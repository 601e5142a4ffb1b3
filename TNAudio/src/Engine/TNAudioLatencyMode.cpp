// TNAudioLatencyMode: how much latency the engine may trade for robustness, and the frame count of each mode.
#include "TNAudioLatencyMode.h"

#include "HDXTapConfig.h"

#include <algorithm>
#include <atomic>

namespace {

// Maps latency modes to and from their setting text and to frame counts, with one process-wide cap
// that only the high mode reads here.
std::atomic<uint32_t> gMaxFrames{2048};

} // namespace

TNAudioLatencyMode TNAudioLatencyModeFromRawValue(std::string_view rawValue)
{
    // The older words are accepted but not kept: "zero" is read as low, which rawValue() gives
    // back as "low".
    if (rawValue == "low" || rawValue == "zero")
        return TNAudioLatencyMode::low;
    if (rawValue == "high" || rawValue == "buffered")
        return TNAudioLatencyMode::high;
    return TNAudioLatencyMode::medium;
}

std::string_view rawValue(TNAudioLatencyMode mode)
{
    switch (mode) {
    case TNAudioLatencyMode::low:
        return "low";
    case TNAudioLatencyMode::medium:
        return "medium";
    case TNAudioLatencyMode::high:
        return "high";
    }
    // Reached only by a value cast from outside the enumerators.
    return "medium";
}

uint32_t frameCountForMode(TNAudioLatencyMode mode)
{
    switch (mode) {
    case TNAudioLatencyMode::low:
        return HDXTapConfig::minimumFrameCount;
    case TNAudioLatencyMode::medium:
        return HDXTapConfig::defaultFrameCount;
    case TNAudioLatencyMode::high:
        // The smaller limit wins: a cap of 2048 gives 2048, a cap of 8192 gives 4096.
        return std::min(TNAudioLatencyModeMaxFrames(), HDXTapConfig::maximumFrameCount);
    }
    return HDXTapConfig::defaultFrameCount;
}

uint32_t TNAudioLatencyModeMaxFrames()
{
    // Relaxed order is enough, as the number guards no other data.
    return gMaxFrames.load(std::memory_order_relaxed);
}

void TNAudioLatencyModeSetMaxFrames(uint32_t maxFrames)
{
    gMaxFrames.store(maxFrames, std::memory_order_relaxed);
}

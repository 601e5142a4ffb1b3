// TNAudioLatencyMode: how much latency the engine may trade for robustness, and the frame count of each mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Ordered low < medium < high. The text of a mode is what the user's
// "latencyMode" setting holds.
enum class TNAudioLatencyMode { low, medium, high };

inline constexpr std::array<TNAudioLatencyMode, 3> TNAudioLatencyModeAllCases
    = {TNAudioLatencyMode::low, TNAudioLatencyMode::medium, TNAudioLatencyMode::high};

// Never fails: "low" and the older "zero" give low, "high" and the older
// "buffered" give high, every other text (compared exactly) gives medium.
TNAudioLatencyMode TNAudioLatencyModeFromRawValue(std::string_view rawValue);
// "low", "medium" or "high".
std::string_view rawValue(TNAudioLatencyMode mode);

// The IO period in frames: low the tap configuration's minimum (128), medium
// its default (512), high min(maxFrames, its maximum of 4096).
uint32_t frameCountForMode(TNAudioLatencyMode mode);

// Caps high here and the rate-scaled counts of the engine settings; 2048
// until set. Any thread.
uint32_t TNAudioLatencyModeMaxFrames();
void TNAudioLatencyModeSetMaxFrames(uint32_t maxFrames);

// A mode hashes as its text does.
template<>
struct std::hash<TNAudioLatencyMode> {
    size_t operator()(TNAudioLatencyMode mode) const noexcept { return std::hash<std::string_view>()(rawValue(mode)); }
};

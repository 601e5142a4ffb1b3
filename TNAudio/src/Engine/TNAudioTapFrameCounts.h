// TNAudioTapFrameCounts: the frame-count limits of a tap's configuration, which the latency modes follow.
#pragma once

#include <cstdint>

// The device library's tap configuration allows IO periods from 128 to 4096
// frames and starts at 512. Until its configuration class is linked into
// the engine, the engine names the same three limits here.
inline constexpr uint32_t TNAudioTapMinimumFrameCount = 128;
inline constexpr uint32_t TNAudioTapDefaultFrameCount = 512;
inline constexpr uint32_t TNAudioTapMaximumFrameCount = 4096;

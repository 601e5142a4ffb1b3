// TNModelSourceLatency: how late a source's processing effects make its sound, and how long its pass-through
// waits for a shared graph.
#pragma once

// A source's sound can reach a device directly, through its graph's
// pass-through player, and through a shared graph whose effects run on
// another device. The direct way is delayed by these figures so that both
// arrive together. Times are in seconds. Nothing is stored.

#include <cstdint>
#include <memory>

class HDXDevice;
class TNModelSource;

// The hop through a shared graph costs this many buffers.
inline constexpr double passthroughGraphHopBufferCount = 1.925;

// The sum of the latencies of the effects that process (enabled, not
// bypassed by the source, processing, without an error); 0 when none does.
// On the main thread effects still deferred are loaded first.
double processingEffectsLatency(TNModelSource& source);
// passthroughGraphHopBufferCount buffers of `frames` at `sampleRate`; 0 when either is 0 or not a number.
double graphHopDuration(uint32_t frames, double sampleRate);
// The hop term for an application whose shared graph plays its output on
// another device than `device`, at the engine's rate; otherwise 0.
double sharedGraphHopOffset(TNModelSource& source, const std::shared_ptr<HDXDevice>& device, uint32_t frames);
// The pass-through player's delay on `device`: the effects' latency and the hop; never negative.
double passthroughSyncOffsetFor(
    TNModelSource& source, const std::shared_ptr<HDXDevice>& device, uint32_t frames);

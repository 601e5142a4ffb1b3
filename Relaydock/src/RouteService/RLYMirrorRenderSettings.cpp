// RLYMirrorRenderSettings: the limits derived from the mirror device's chunk size, rate and latency.
#include "RLYMirrorRenderSettings.h"

#include <algorithm>
#include <cmath>

// The stall time-out comes first, since the start-up time-out and the pending limit both derive
// from it: a latency of 4 s gives 9 s, then 27 s.
RLYMirrorRenderSettings RLYMirrorRenderSettings::make(uint32_t chunkSize, double sampleRate, double syncLatency)
{
    RLYMirrorRenderSettings settings;
    settings.chunkSize = chunkSize;
    settings.renderSampleRate = sampleRate;
    settings.syncLatency = syncLatency;
    settings.renderQueueSize = size_t(chunkSize) * 8;
    settings.rendererStallTimeout = std::max(2 * syncLatency + 1, 5.0);
    settings.rendererStartupTimeout = std::max(3 * settings.rendererStallTimeout, 20.0);
    const double chunkSeconds = sampleRate > 0 ? double(chunkSize) / sampleRate : 0;
    // A rate of zero leaves chunkSeconds at 0; the 1 ms floor then yields 5000 chunks for 5 s.
    const double chunks = std::ceil(settings.rendererStallTimeout / std::max(0.001, chunkSeconds));
    // Converting a non-finite double to size_t is undefined, hence the fallback.
    settings.maximumPendingSampleBufferCount = std::max<size_t>(std::isfinite(chunks) ? size_t(chunks) : 8, 8);
    return settings;
}

int32_t RLYMirrorRenderSettings::frameTimeScale() const
{
    return int32_t(std::lround(renderSampleRate));
}

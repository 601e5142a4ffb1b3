// RLYMirrorRenderSettings: the mirror device's chunk size, rate and latency, with the limits derived from them.
#pragma once

#include <cstddef>
#include <cstdint>

// A value made once per mirror device; any thread. The stall time-out covers
// twice the latency and a second (at least 5 s), the start-up time-out three
// stall time-outs (at least 20 s), and the pending queue holds one stall
// time-out of chunks (at least 8).
//
//     auto settings = RLYMirrorRenderSettings::make(8192, 44100, 2.0);
//     settings.maximumPendingSampleBufferCount;   // 27
struct RLYMirrorRenderSettings {
    uint32_t chunkSize = 0;        // Frames a chunk.
    double renderSampleRate = 0;   // Frames a second.
    double syncLatency = 0;        // Seconds between a graph input and the chunk that carries it playing.

    size_t renderQueueSize = 0;   // Samples of the mix queue: eight a frame of a chunk.
    double rendererStallTimeout = 0;
    double rendererStartupTimeout = 0;
    size_t maximumPendingSampleBufferCount = 0;

    static RLYMirrorRenderSettings make(uint32_t chunkSize, double sampleRate, double syncLatency);

    // Seconds one chunk plays.
    double chunkDuration() const { return renderSampleRate > 0 ? double(chunkSize) / renderSampleRate : 0; }
    // What the drift steering holds the buffered time at: the latency and the chunk being assembled.
    double targetLatency() const { return syncLatency + chunkDuration(); }
    // Frames count on a time scale of the rate rounded to the nearest integer.
    int32_t frameTimeScale() const;

    bool operator==(const RLYMirrorRenderSettings&) const = default;
};

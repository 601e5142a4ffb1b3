// RLYMirrorTimeline: the mirror device's render timeline: seeding, the drift converter, the chunker and the drift steering.
#pragma once

// The graph hands its audio over in cycles stamped with host time; the
// renderer wants fixed-size chunks stamped on one continuous timeline. The
// timeline is seeded at the first input after a reset, one chunk minus that
// input plus the sync latency ahead of the input's host time, and from then
// on advances by exactly one chunk per chunk made, whatever the graph's clock
// does. What the two clocks drift apart the elastic converter makes up for:
// its ratio is steered from the buffered time the renderer side measures.
//
// The graph queue owns the chunker, the converter and the drift state;
// nextPresentationTime is shared with the renderer queue under
// renderTimelineLock. A reset runs on the renderer queue while the graph
// queue waits for it, so it never overlaps a graph cycle.
//
//     auto timeline = RLYMirrorTimeline::create(settings, "<mirror>", graphQueue,
//         [](const std::shared_ptr<HDXAudioBuffer>& chunk, const platform::media::Time& time) { … });
//     timeline->seedTimeline(*input);       // graph queue
//     timeline->convert(input);             // graph queue: chunks reach the sink

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RLYDriftCorrection.h"
#include "RLYMirrorRenderSettings.h"
#include "platform/Media/Time.h"

class HDXAudioBuffer;
class HDXAudioConverter;
class HDXDispatchQueue;

// The time stamp of the next chunk. Read and written under renderTimelineLock only.
struct RLYRenderTimeline {
    platform::media::Time nextPresentationTime = platform::media::Time::invalid();
};

class RLYMirrorTimeline : public std::enable_shared_from_this<RLYMirrorTimeline> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Graph queue. A finished chunk of chunkSize frames, 2 channels interleaved, and its time stamp (host-time based).
    // The buffer is reused for the next chunk once the call returns.
    using ChunkSink = std::function<void(const std::shared_ptr<HDXAudioBuffer>& chunk, const platform::media::Time& presentationTime)>;

    // `description` begins each of its log lines; `graphQueue` takes the drift steps.
    static std::shared_ptr<RLYMirrorTimeline> create(RLYMirrorRenderSettings settings, std::string description,
        std::shared_ptr<HDXDispatchQueue> graphQueue, ChunkSink enqueueChunk);
    RLYMirrorTimeline(PassKey, RLYMirrorRenderSettings settings, std::string description,
        std::shared_ptr<HDXDispatchQueue> graphQueue, ChunkSink enqueueChunk);
    ~RLYMirrorTimeline();
    RLYMirrorTimeline(const RLYMirrorTimeline&) = delete;
    RLYMirrorTimeline& operator=(const RLYMirrorTimeline&) = delete;

    // Graph queue. Seeds the timeline from the input's host time unless it already runs.
    void seedTimeline(const HDXAudioBuffer& input);
    // Graph queue. The input through the drift converter into the chunker. Only stereo
    // input has a place in a chunk: anything else is dropped with an ERROR line, once until a reset.
    void convert(const std::shared_ptr<HDXAudioBuffer>& input);
    // Graph queue. Places the frames in the mix queue, handing on each chunk that fills.
    void appendToChunk(const std::shared_ptr<HDXAudioBuffer>& buffer);

    // Any thread. Takes a measurement of the buffered time against its
    // target (seconds) and steers with it on the graph queue; a pair that
    // is not finite is dropped.
    void recordDriftMeasurement(double latency, double target);
    // Graph queue. One drift step at host time `now`.
    void driftStep(uint64_t now, double latency, double target);

    // Within a renderer reset (graph queue waiting): the chunk being made,
    // the converter and every drift measurement forgotten, and the timeline
    // invalid until the next seed. A reason that is not empty is logged.
    void resetRenderTimeline(const std::string& reason);

    // Any thread; under renderTimelineLock.
    platform::media::Time nextPresentationTime() const;
    // Any thread. Seconds the timeline runs ahead of the renderer: the next
    // chunk's time placed on the renderer's time base by `offset`, less the
    // time base's `now`. NaN unless all of them are numbers.
    double bufferedLatency(const platform::media::Time& offset, const platform::media::Time& now) const;
    // Any thread: the value of a moment.
    RLYRenderTimeline renderTimeline() const;

    const RLYMirrorRenderSettings& settings() const { return m_settings; }
    // Graph queue.
    double driftRatio() const { return m_drift.driftRatio(); }
    const RLYDriftCorrection& drift() const { return m_drift; }
    uint32_t driftConverterFrameCount() const { return m_driftConverterFrameCount; }
    int64_t driftConverterInputSampleTime() const { return m_driftConverterInputSampleTime; }
    uint32_t renderChunkSampleTime() const { return m_renderChunkSampleTime; }
    const std::shared_ptr<HDXAudioConverter>& driftConverter() const { return m_driftConverter; }

private:
    // Graph queue. The converter for inputs of this many frames, made anew when the count changes.
    HDXAudioConverter* converterFor(uint32_t frameCount);
    void finishChunk();

    const RLYMirrorRenderSettings m_settings;
    const std::string m_description;
    const std::shared_ptr<HDXDispatchQueue> m_graphQueue;
    const ChunkSink m_enqueueChunk;

    // Graph queue (and a reset while it waits).
    std::vector<float> m_renderMixQueue;   // renderQueueSize samples; the chunk being assembled, interleaved.
    std::shared_ptr<HDXAudioBuffer> m_renderBuffer;
    uint32_t m_renderChunkSampleTime = 0;
    std::shared_ptr<HDXAudioConverter> m_driftConverter;
    int64_t m_driftConverterInputSampleTime = 0;
    RLYDriftCorrection m_drift;
    uint32_t m_driftConverterFrameCount = 0;
    bool m_loggedUnusableInput = false;

    mutable std::mutex m_renderTimelineLock;
    RLYRenderTimeline m_renderTimeline;   // Guarded by m_renderTimelineLock.
};

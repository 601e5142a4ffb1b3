// RLYMirrorDeviceRenderer: the mirror graph of one receiver and the rules that start, stop and restart its playback.
#pragma once

// The receiving end of the mirror graph runs here: a receiver node the
// daemon's sender reaches, and a callback node whose every cycle comes to
// processGraphInput() on the graph queue. That rule decides, per cycle,
// whether the input counts (an output device must exist), how long the
// input has been silent, whether playback stops on that silence, whether it
// (re)starts, and hands the audio to the render timeline while starting or
// playing. The renderer side (pending queue, priming, feeding, watchdog) is
// the feeder's.
//
// Threads: the playback decisions live on the graph queue, a real-time
// queue: a cycle takes no lock but the timeline's and the pending queue's,
// allocates nothing, logs nothing, and waits only on the one synchronous hop
// to the renderer queue when a restart begins. Everything else (mute and
// default changes, the source's play state, the output-device check, a
// grandmaster change, running) is moved onto the graph queue. The owner
// hears back on the main queue. Every callback holds the device weakly.
//
//     auto mirror = RLYMirrorDeviceRenderer::create(settings, environment);
//     mirror->outputDeviceChanged();   // the context now has its receiver: input counts
//     mirror->tearDown("done");

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RLYRendererFeeder.h"
#include "RLYRouteServiceSeams.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/Published.h"
#include "platform/Dispatch/Clock.h"

class AVOutputContextProtocol;
class HDXAudioBuffer;
class HDXDevice;
class HDXDispatchQueue;
class WLGraph;
class WLHDXGraphRunner;

namespace platform::observation {
class Observable;
}

class RLYMirrorDeviceRenderer final : public RLYMirrorDevice, public std::enable_shared_from_this<RLYMirrorDeviceRenderer> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // Longer than this, silence while playing stops playback whatever the source does.
    static constexpr double kSilentStopSeconds = 3.0;
    // A silence longer than this ends with the owner told (its rendering state changed).
    static constexpr double kLongSilenceSeconds = 0.2;

    struct Environment {
        std::shared_ptr<HDXDevice> device;                  // The receiver's device.
        std::shared_ptr<AVOutputContextProtocol> context;   // The route service's context.
        // The source application's now-playing flag (none: not known yet).
        const platform::combine::Published<std::optional<bool>>* sourcePlaying = nullptr;
        // Seconds the route reports as its latency; read once.
        double reportedLatency = 0;
        // Main queue: the playback state changed.
        std::function<void()> updateOutputState;
        // Main queue: only a new process can help the renderer.
        std::function<void(std::string reason)> rendererNeedsRecovery;
        // Off: the graph is built but never started (its cycles are the caller's).
        bool runGraph = true;
    };

    static std::shared_ptr<RLYMirrorDeviceRenderer> create(RLYMirrorDeviceSettings settings, Environment environment);
    RLYMirrorDeviceRenderer(PassKey, RLYMirrorDeviceSettings settings, Environment environment);
    ~RLYMirrorDeviceRenderer() override;
    RLYMirrorDeviceRenderer(const RLYMirrorDeviceRenderer&) = delete;
    RLYMirrorDeviceRenderer& operator=(const RLYMirrorDeviceRenderer&) = delete;

    // RLYMirrorDevice.
    RLYMirrorDeviceSettings settings() const override { return m_settings; }
    bool running() const override { return m_running.load(); }
    void setRunning(bool running) override;
    // Synchronously on the graph queue: input counts from now on when the context has output devices.
    void outputDeviceChanged() override;
    bool isRendering() const override;
    void tearDown(std::string reason) override;
    bool isTearingDown() const override { return m_tornDown.load(); }

    // A new grandmaster: playback that runs or starts restarts at the next input.
    void handleGrandmasterChange() override;

    // Graph queue, real-time: one cycle of the graph's sink, deinterleaved.
    // Input of another shape than 2 channels and 1 to renderFrameCount()
    // frames is dropped, counted, before anything is copied.
    void processGraphInput(const float* const* channels, uint32_t channelCount, uint32_t frames) noexcept;

    // Any thread.
    double silentSeconds() const { return m_silentSeconds.load(); }
    uint64_t droppedGraphInputCount() const { return m_droppedInputs.load(); }
    const std::shared_ptr<platform::media::SampleBufferRenderSynchronizer>& synchronizer() const { return m_synchronizer; }
    const std::shared_ptr<HDXDispatchQueue>& graphQueue() const { return m_graphQueue; }
    const std::shared_ptr<RLYRendererFeeder>& feeder() const { return m_feeder; }
    const std::shared_ptr<WLGraph>& graph() const { return m_graph; }
    uint32_t renderFrameCount() const { return m_renderFrameCount; }
    const std::string& description() const { return m_description; }

    // Graph queue, for tests.
    bool needsRendererResetOnResume() const { return m_needsRendererResetOnResume; }
    bool sourcePausePending() const { return m_sourcePausePending; }

private:
    enum PendingReset : int { None = 0, Muted, NoLongerDefault, Idle };
    static constexpr int64_t kNoPause = std::numeric_limits<int64_t>::min();

    void start();
    void buildGraph();
    void startGraph();
    void stopGraph();
    // Graph queue.
    void handleInput(const std::shared_ptr<HDXAudioBuffer>& input, bool silent);
    void handleSourceState(bool playing, platform::dispatch::TimePoint at);
    void resetRenderer(const std::string& reason);
    // Graph queue: now while no cycle runs, else at the start of the next one.
    void requestReset(PendingReset reset);
    void restartPlayback(const std::string& reason);
    bool isPlayingOrStarting() const;
    void tellOwner() const;
    // Runs `work` on the graph queue: inline when already there, else synchronously.
    void onGraphQueue(const std::function<void()>& work);
    std::shared_ptr<platform::media::SampleBufferAudioRenderer> makeRenderer() const;

    const RLYMirrorDeviceSettings m_settings;
    const Environment m_environment;
    const RLYMirrorRenderSettings m_renderSettings;
    const uint32_t m_renderFrameCount;
    std::string m_description;
    const std::shared_ptr<HDXDispatchQueue> m_graphQueue;
    const std::shared_ptr<platform::media::SampleBufferRenderSynchronizer> m_synchronizer;
    const std::shared_ptr<RLYMirrorPlaybackFlags> m_flags;
    std::shared_ptr<RLYRendererFeeder> m_feeder;
    std::shared_ptr<WLGraph> m_graph;
    std::shared_ptr<WLHDXGraphRunner> m_graphRunner;

    std::atomic<bool> m_running {false};
    std::atomic<bool> m_tornDown {false};
    std::atomic<double> m_silentSeconds;
    std::atomic<uint64_t> m_droppedInputs {0};

    // The cycle's thread.
    std::shared_ptr<HDXAudioBuffer> m_input;   // The cycle's audio, interleaved; made anew only when the cycle's length changes.
    // A running graph's cycles come on its processing thread, beside the
    // graph queue: what both read and write is atomic, and a reset asked for
    // on the graph queue while cycles run waits for the next cycle, so that
    // it never overlaps the chunking it resets.
    std::atomic<bool> m_graphRunning {false};
    std::atomic<int> m_pendingReset {0};   // A PendingReset.
    std::atomic<bool> m_hadConnectedOutputDevice {false};
    std::atomic<bool> m_sourcePausePending {false};
    std::atomic<bool> m_needsRendererResetOnResume {false};
    std::atomic<int64_t> m_lastPauseNanoseconds {kNoPause};   // On the dispatch clock.
    // Graph queue.
    bool m_sourceIsPlaying = false;

    // Construction and tear-down.
    std::vector<platform::combine::AnyCancellable> m_cancellable;
    std::vector<std::shared_ptr<void>> m_observations;
};

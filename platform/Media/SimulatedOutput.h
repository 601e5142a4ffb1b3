// SimulatedOutput: an output that pulls on the Dispatch clock at the rate of a clock of its own, records what it
// played, and misbehaves on request.
#pragma once

// Once started, the output pulls framesPerPull frames from every attached
// source each period of its own clock (a DriftingClock: set drift in parts
// per million and the periods really are shorter or longer in host time),
// mixes them, and keeps a record: every pull with its host time, its clock
// time and the index of its first frame, and the samples themselves up to
// maximumRecordedFrames. Under a test World the pulls come at virtual
// deadlines, so a ten-minute run takes no real ten minutes.
//
// Misbehaviour, for tests of what a renderer's callers see:
// - NeverPulls: set before start, it never pulls and says it takes no media
//   (a renderer on it is never ready for more);
// - StopsPulling: no pull after the one under way;
// - Fails: tells its sources it failed (they fail with its error) and stops;
// - FlushesAutomatically, ChangesConfiguration: tells its sources once, on
//   its thread, and goes on pulling.
//
// Threads: pulls run on the output's own serial queue. The real-time part of
// a pull (each source's render and the mix) allocates nothing and takes no
// lock; around it the output takes its sources' lock to hold them for the
// pull, and after it the recording's lock to append (both on the output's
// thread, outside the real-time region). Everything else, any thread.

#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Result.h"
#include "platform/Media/DriftingClock.h"
#include "platform/Media/MediaOutput.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::media {

class SimulatedOutput final : public MediaOutput, public std::enable_shared_from_this<SimulatedOutput> {
public:
    struct Options {
        std::string uniqueID = "SimulatedOutput";
        double sampleRate = 44100;
        uint32_t channels = 2;
        uint32_t framesPerPull = 1024;
        double driftPPM = 0;
        int64_t maximumRecordedFrames = 60 * 44100;
    };

    enum class Fault { None, NeverPulls, StopsPulling, Fails, FlushesAutomatically, ChangesConfiguration };

    struct Pull {
        Time hostTime;
        Time clockTime;
        int64_t firstFrame = 0;   // of everything the output played
        uint32_t frames = 0;
        std::array<float, 2> firstSamples = {};   // the first frame's first two channels
        bool silent = true;       // every sample 0
    };

    static std::shared_ptr<SimulatedOutput> create(Options options);
    static std::shared_ptr<SimulatedOutput> create() { return create(Options {}); }
    ~SimulatedOutput() override;

    // Pulls from now on, the first at once. A stopped output does not start again.
    void start();
    // No pull starts after this returns (called on the output's own thread: after the one under way).
    void stop();
    bool isPulling() const { return m_pulling.load(std::memory_order_acquire); }

    void misbehave(Fault fault);
    Fault fault() const { return m_fault.load(std::memory_order_acquire); }

    const std::shared_ptr<DriftingClock>& driftingClock() const { return m_clock; }
    void setDriftPPM(double ppm) { m_clock->setDriftPPM(ppm); }

    std::vector<Pull> pulls() const;
    int64_t playedFrameCount() const;
    // The recorded samples, interleaved, from the first pull on.
    std::vector<float> recordedSamples() const;
    // The host time at which frame `frame` of everything played was heard; invalid before it played.
    Time hostTimeOfFrame(int64_t frame) const;
    // A 32-bit float WAV of the recorded samples, for a person to listen to.
    [[nodiscard]] Result<void> writeWAV(const std::filesystem::path& path) const;

    // MediaOutput.
    std::string uniqueID() const override { return m_options.uniqueID; }
    std::shared_ptr<const MediaClock> clock() const override { return m_clock; }
    double sampleRate() const override { return m_options.sampleRate; }
    uint32_t channelCount() const override { return m_options.channels; }
    bool acceptsMedia() const override { return fault() != Fault::NeverPulls; }
    void attach(std::shared_ptr<MediaOutputSource> source) override;
    void detach(const MediaOutputSource* source) override;

    struct PassKey { };
    SimulatedOutput(PassKey, Options options);

private:
    static constexpr size_t kMaximumSources = 8;

    void schedule(int64_t period);
    void cycle(int64_t period);
    void tellSources(Fault fault);
    Time clockTimeOfPeriod(int64_t period) const;

    const Options m_options;
    const std::shared_ptr<DriftingClock> m_clock;
    const std::shared_ptr<dispatch::Queue> m_queue;
    Time m_startClockTime;   // set by start, before the first pull

    std::atomic<bool> m_started{false};
    std::atomic<bool> m_pulling{false};
    std::atomic<Fault> m_fault{Fault::None};

    std::mutex m_sourcesMutex;
    std::vector<std::weak_ptr<MediaOutputSource>> m_sources;   // Guarded by m_sourcesMutex.

    // The output's thread only: what a pull works with, made once.
    std::array<std::shared_ptr<MediaOutputSource>, kMaximumSources> m_held;
    std::vector<float> m_mix;
    std::vector<float> m_scratch;

    mutable std::mutex m_recordingMutex;
    std::vector<Pull> m_pulls;          // Guarded by m_recordingMutex.
    std::vector<float> m_recorded;      // Guarded by m_recordingMutex.
    int64_t m_playedFrames = 0;         // Guarded by m_recordingMutex.
};

} // namespace platform::media

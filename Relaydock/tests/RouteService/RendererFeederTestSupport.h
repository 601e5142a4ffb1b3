// RendererFeederTestSupport: a renderer feeder on the virtual clock with an output of its own, fed graph inputs as the mirror graph would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "HDXTimeBase.h"
#include "RLYRendererFeeder.h"
#include "ZLLogCapture.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Timer.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaErrors.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/Media/SimulatedOutput.h"

namespace feeder_test {

using namespace std::chrono_literals;
using platform::media::Time;

// What reached the owner's recovery, on the main thread.
struct Recoveries {
    std::vector<std::string> reasons;   // Main thread.
};

// The feeder of a mirror device whose graph is the test: inputs arrive on the graph queue as the graph's would.
class FeederRig {
public:
    struct Options {
        double latency = 2.0;
        double ppm = 0;
        uint32_t inputFrames = 4096;
        bool correctDrift = true;   // Off: inputs go to the chunker as they are, past the converter.
        platform::media::SimulatedOutput::Fault fault = platform::media::SimulatedOutput::Fault::None;   // From the start.
        int64_t recordedFrames = 10 * 44100;   // What the output keeps of what it played.
    };

    explicit FeederRig(Options options)
        : options(options)
        , output(platform::media::SimulatedOutput::create({.framesPerPull = 4096, .driftPPM = options.ppm, .maximumRecordedFrames = options.recordedFrames}))
    {
        if (options.fault != platform::media::SimulatedOutput::Fault::None)
            output->misbehave(options.fault);
        platform::media::MediaOutputs::reset();
        platform::media::MediaOutputs::setDefaultOutput(output);
        graphQueue->setPool(nullptr);
        synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(true);
        RLYRendererFeeder::Environment environment;
        environment.description = "<mirror>";
        environment.graphQueue = graphQueue;
        environment.synchronizer = synchronizer;
        environment.flags = flags;
        environment.makeRenderer = [] {
            auto renderer = platform::media::SampleBufferAudioRenderer::create();
            renderer->setAudioTimePitchAlgorithm(platform::media::TimePitchAlgorithm::TimeDomain);
            // The renderer takes each chunk as it is made (it holds more than the route's latency), so the
            // pending queue only fills while the renderer stalls.
            renderer->setReadyAheadLimit(Time::make(5, 1));
            return renderer;
        };
        environment.rendererNeedsRecovery = [recoveries = recoveries](std::string reason) {
            recoveries->reasons.push_back(std::move(reason));
        };
        environment.reportedLatency = [] { return 2.1; };
        feeder = RLYRendererFeeder::create(RLYMirrorRenderSettings::make(8192, 44100, options.latency), environment);
        output->start();
        nextInput = platform::dispatch::MonotonicClock::now();
    }
    ~FeederRig()
    {
        output->stop();
        feeder->tearDown();
        world.runUntilIdle();
        graphQueue->cancel();
        world.runUntilIdle();
        platform::media::MediaOutputs::reset();
    }

    // One graph cycle of sound (or silence) stamped now, handled as the mirror
    // device's graph input does while it plays: a resync or a stopped
    // synchroniser restarts playback, and while starting or playing the
    // input goes into the timeline.
    void input(bool silent = false)
    {
        auto buffer = HDXAudioBuffer::create(2, options.inputFrames, 44100, true, true);
        if (!silent) {
            float* samples = buffer->interleavedSamples();
            for (uint32_t i = 0; i < options.inputFrames * 2; ++i)
                samples[i] = 0.25f;
        }
        buffer->setAbsoluteTime(HDXTimeBase::absoluteTime());
        if (!firstInputHostTime.isNumeric())
            firstInputHostTime = platform::media::timeFromHostTime(buffer->absoluteTime());
        graphQueue->dispatchSync([&] {
            const bool resync = flags->needsResync.exchange(false);
            if (resync || (!silent && synchronizer->rate() == 0 && !flags->isStartingPlayback.load())) {
                flags->isStartingPlayback.store(true);
                feeder->resetRenderer("resync: test");
                feeder->beginPlaybackStart();
            }
            if (synchronizer->rate() > 0 || flags->isStartingPlayback.load()) {
                feeder->timeline()->seedTimeline(*buffer);
                if (options.correctDrift)
                    feeder->timeline()->convert(buffer);
                else
                    feeder->timeline()->appendToChunk(buffer);
            }
        });
    }
    // Graph cycles every inputFrames of host time, up to `duration` from the last one.
    void play(std::chrono::nanoseconds duration, bool silent = false)
    {
        const auto end = platform::dispatch::MonotonicClock::now() + duration;
        while (nextInput <= end) {
            world.advance(nextInput - platform::dispatch::MonotonicClock::now());
            input(silent);
            ++inputs;
            nextInput = start + std::chrono::nanoseconds(std::llround(double(inputs) * options.inputFrames / 44100.0 * 1e9));
        }
        world.advance(end - platform::dispatch::MonotonicClock::now());
    }
    // The synchroniser's time base runs at once, as it would while a reset's stop has not reached it.
    void runTimeBase()
    {
        synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(false);
        synchronizer->setRate(1, Time::zero());
        synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(true);
    }
    template<typename F>
    auto onRenderer(F&& work)
    {
        using R = decltype(work());
        if constexpr (std::is_void_v<R>) {
            feeder->rendererQueue()->sync([&] { work(); });
        } else {
            R result {};
            feeder->rendererQueue()->sync([&] { result = work(); });
            return result;
        }
    }
    double bufferedLatency()
    {
        return onRenderer([&] {
            return feeder->timeline()->bufferedLatency(feeder->rendererPresentationTimeOffset(),
                synchronizer->timeBase()->time());
        });
    }
    // Frames the output played that carried sound.
    int64_t audiblePulls() const
    {
        int64_t audible = 0;
        for (const auto& pull : output->pulls())
            audible += !pull.silent;
        return audible;
    }
    int linesWith(const std::string& fragment) const
    {
        int lines = 0;
        for (const auto& text : capture.texts())
            lines += text.find(fragment) != std::string::npos;
        return lines;
    }

    platform::testing::World world;
    ZLLogCapture capture;
    Options options;
    std::shared_ptr<platform::media::SimulatedOutput> output;
    std::shared_ptr<HDXDispatchQueue> graphQueue = HDXDispatchQueue::initWithName("graph");
    std::shared_ptr<platform::media::SampleBufferRenderSynchronizer> synchronizer
        = platform::media::SampleBufferRenderSynchronizer::create();
    std::shared_ptr<RLYMirrorPlaybackFlags> flags = std::make_shared<RLYMirrorPlaybackFlags>();
    std::shared_ptr<Recoveries> recoveries = std::make_shared<Recoveries>();
    std::shared_ptr<RLYRendererFeeder> feeder;
    platform::dispatch::TimePoint start = platform::dispatch::MonotonicClock::now();
    platform::dispatch::TimePoint nextInput;
    int64_t inputs = 0;
    Time firstInputHostTime;
};

} // namespace feeder_test

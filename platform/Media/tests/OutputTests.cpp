// OutputTests: renderers playing through a simulated output on the virtual clock: what was played and when, at no
// drift and with the output's clock fast; outputs chosen by UID; each misbehaviour of an output as the renderer's
// callers see it; the real-time rule of a pull; the recording as a WAV file.
#include "MediaTestSupport.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaErrors.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/Media/SimulatedOutput.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::media::BlockBuffer;
using platform::media::MediaOutputs;
using platform::media::RendererStatus;
using platform::media::SampleBuffer;
using platform::media::SampleBufferAudioRenderer;
using platform::media::SampleBufferRenderSynchronizer;
using platform::media::SimulatedOutput;
using platform::media::Time;
using platform::media::testsupport::stereoFloat;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::observation::Observable;
using platform::testing::World;

namespace {

constexpr int64_t kChunk = 8192;

Time framesAt(int64_t frames) { return Time::make(frames, 44100); }
Time seconds(double s) { return Time::withSeconds(s, Time::kNanosecondScale); }

// Chunk `index`: every left sample index + 1, every right sample the frame's place in the chunk, so the
// first frame of a pull says which frame of the stream it played.
std::shared_ptr<SampleBuffer> markedChunk(int64_t index, const Time& stamp)
{
    std::vector<float> samples(kChunk * 2);
    for (int64_t i = 0; i < kChunk; ++i) {
        samples[size_t(i) * 2] = float(index + 1);
        samples[size_t(i) * 2 + 1] = float(i);
    }
    auto block = BlockBuffer::createWithMemoryBlock(samples.size() * sizeof(float)).value();
    EXPECT_TRUE(block->replaceDataBytes(std::as_bytes(std::span(samples)), 0).ok());
    return SampleBuffer::createAudio(block, stereoFloat(), kChunk, stamp).value();
}

// A renderer under a synchroniser on a simulated output (the default one), fed on a queue of its own as a program
// feeds it: chunks stamped back to back. Made after the test's World, gone before it.
struct Rig {
    std::shared_ptr<SimulatedOutput> output;
    std::shared_ptr<SampleBufferRenderSynchronizer> synchronizer = SampleBufferRenderSynchronizer::create();
    std::shared_ptr<SampleBufferAudioRenderer> renderer = SampleBufferAudioRenderer::create();
    std::shared_ptr<Queue> feedQueue = Queue::createSerial("test.output.feed");
    std::atomic<int64_t> chunksFed = 0;
    std::atomic<int> blockCalls = 0;
    Time firstStamp;

    explicit Rig(SimulatedOutput::Options options) : output(SimulatedOutput::create(std::move(options)))
    {
        MediaOutputs::setDefaultOutput(output);
        synchronizer->addRenderer(renderer);
    }
    ~Rig()
    {
        renderer->stopRequestingMediaData();
        output->stop();
        World::current()->runUntilIdle();
        MediaOutputs::reset();
    }
    void feed(const Time& stamp)
    {
        firstStamp = stamp;
        renderer->requestMediaDataWhenReady(feedQueue, [this] {
            ++blockCalls;
            while (renderer->isReadyForMoreMediaData()) {
                int64_t index = chunksFed++;
                renderer->enqueue(markedChunk(index, firstStamp + framesAt(index * kChunk)));
            }
        });
    }
    // Starts the time base reading host time now and feeds chunks stamped from `lead` ahead.
    Time play(double lead = 0.5)
    {
        output->start();
        Time start = platform::media::hostTimeNow();
        synchronizer->setRate(1, start);
        feed(start + seconds(lead));
        return start;
    }
    // The time stamp of the frame a pull began with.
    Time stampPlayedBy(const SimulatedOutput::Pull& pull) const
    {
        return firstStamp + framesAt((int64_t(pull.firstSamples[0]) - 1) * kChunk + int64_t(pull.firstSamples[1]));
    }
};

TEST(OutputTest, playsWhatWasEnqueuedAtItsTimesAndTheDriftOfItsClockShows)
{
    struct Case {
        double ppm;
        double aheadAfterTenMinutes;   // how far ahead of the host clock the output plays by then
    };
    for (const Case& c : {Case {0, 0}, Case {200, 0.12}, Case {-200, -0.12}}) {
        SCOPED_TRACE(c.ppm);
        World world;
        Rig rig({.framesPerPull = 4096, .driftPPM = c.ppm, .maximumRecordedFrames = 0});
        Time start = rig.play();
        world.advance(600s + 500ms);

        EXPECT_EQ(rig.renderer->status(), RendererStatus::Rendering);
        EXPECT_EQ(rig.renderer->skippedLateFrameCount(), 0);
        auto pulls = rig.output->pulls();
        // The output pulls by its own clock: 600.5 s of it, at 4096 frames a pull.
        EXPECT_NEAR(double(pulls.size()), (600.5 + c.aheadAfterTenMinutes) * 44100 / 4096, 1.5);
        // Sound starts with the pull that holds the first stamp: what plays before it is silence.
        auto firstSound = std::find_if(pulls.begin(), pulls.end(), [](const auto& pull) { return !pull.silent; });
        ASSERT_NE(firstSound, pulls.end());
        ASSERT_NE(firstSound, pulls.begin());
        ASSERT_NE(firstSound + 1, pulls.end());
        EXPECT_LE(firstSound->hostTime, rig.firstStamp);
        EXPECT_GT((firstSound + 1)->hostTime, rig.firstStamp);
        // Every pull after it continues the stream exactly: 4096 frames on from the last.
        for (auto pull = firstSound + 2; pull != pulls.end(); ++pull) {
            ASSERT_FALSE(pull->silent);
            Time step = rig.stampPlayedBy(*pull) - rig.stampPlayedBy(*(pull - 1)) - framesAt(4096);
            ASSERT_LE(std::abs(step.convertScale(Time::kNanosecondScale).value()), 1) << step.description();
        }
        // What plays at a host time is stamped the drift later: nothing at the start, the drift at the end.
        for (auto pull : {*(firstSound + 1), pulls.back()}) {
            double elapsed = (pull.hostTime - start).seconds();
            double ahead = (rig.stampPlayedBy(pull) - pull.hostTime).seconds();
            EXPECT_NEAR(ahead, elapsed * c.ppm / 1e6, 1e-6) << "at " << elapsed << " s";
        }
        double ahead = (rig.stampPlayedBy(pulls.back()) - pulls.back().hostTime).seconds();
        EXPECT_NEAR(ahead, c.aheadAfterTenMinutes, 0.001);
    }
}

TEST(OutputTest, recordsThePlayedSamplesWithTheHostTimeOfEachFrame)
{
    World world;
    Rig rig({.framesPerPull = 512, .driftPPM = 200, .maximumRecordedFrames = 3 * 44100});
    Time start = rig.play(0.25);
    world.advance(5s);
    auto samples = rig.output->recordedSamples();
    ASSERT_EQ(samples.size(), size_t(3 * 44100 * 2));   // the limit
    // The first sounding frame is chunk 0's frame 0, heard at its stamp (no drift yet to speak of).
    auto first = std::find_if(samples.begin(), samples.end(), [](float sample) { return sample != 0; });
    ASSERT_NE(first, samples.end());
    int64_t frame = (first - samples.begin()) / 2;
    EXPECT_EQ(samples[size_t(frame) * 2], 1);
    EXPECT_EQ(samples[size_t(frame) * 2 + 1], 0);
    EXPECT_NEAR((rig.output->hostTimeOfFrame(frame) - rig.firstStamp).seconds(), -0.25 * 200e-6, 1e-6);
    // Frame by frame after it: the stream without a gap.
    for (int64_t i = 1; i < 3 * kChunk; ++i) {
        ASSERT_EQ(samples[size_t(frame + i) * 2], float(i / kChunk + 1)) << i;
        ASSERT_EQ(samples[size_t(frame + i) * 2 + 1], float(i % kChunk)) << i;
    }
    EXPECT_FALSE(rig.output->hostTimeOfFrame(rig.output->playedFrameCount()).isValid());
    (void)start;

    // The same samples as a WAV file for a person: a 44-byte header, then 32-bit floats.
    // Named for this process: copies of the suite may run side by side.
    auto path = std::filesystem::path(::testing::TempDir()) / ("media-output-recording-" + std::to_string(::getpid()) + ".wav");
    ASSERT_TRUE(rig.output->writeWAV(path).ok());
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44 + samples.size() * 4);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes[20], 3);   // IEEE float
    EXPECT_EQ(bytes[22], 2);   // channels
    EXPECT_EQ(std::string(bytes.data() + 36, 4), "data");
    float stored;
    std::memcpy(&stored, bytes.data() + 44 + frame * 8, 4);
    EXPECT_EQ(stored, 1);
    std::filesystem::remove(path);
    EXPECT_FALSE(rig.output->writeWAV("/nonexistent-dir/x.wav").ok());
}

TEST(OutputTest, aRendererPlaysToTheOutputOfItsDeviceUIDAndItsTimeBaseFollowsThatClock)
{
    World world;
    Rig rig({.uniqueID = "default"});
    auto clockDevice = SimulatedOutput::create({.uniqueID = "clock-device", .driftPPM = 1000});
    MediaOutputs::add(clockDevice);
    rig.renderer->setAudioOutputDeviceUniqueID("clock-device");
    EXPECT_EQ(rig.renderer->output(), clockDevice);
    clockDevice->start();
    rig.play();
    world.advance(10s);
    EXPECT_GT(rig.renderer->playedFrameCount(), 0);
    auto sounding = [](const std::vector<SimulatedOutput::Pull>& pulls) {
        return std::count_if(pulls.begin(), pulls.end(), [](const auto& pull) { return !pull.silent; });
    };
    EXPECT_GT(sounding(clockDevice->pulls()), 0);
    EXPECT_EQ(sounding(rig.output->pulls()), 0);   // the default output pulls, but nothing plays there
    // The time base runs at the clock device's rate: 1000 ppm fast.
    Time before = rig.synchronizer->currentTime();
    world.advance(10s);
    EXPECT_NEAR((rig.synchronizer->currentTime() - before).seconds(), 10.01, 1e-6);

    // An ID no output has: the default output.
    rig.renderer->setAudioOutputDeviceUniqueID("nobody");
    EXPECT_EQ(rig.renderer->output(), rig.output);
    clockDevice->stop();
    world.runUntilIdle();
}

TEST(OutputTest, eachMisbehaviourShowsAsTheRenderersCallersSeeIt)
{
    using Fault = SimulatedOutput::Fault;
    struct Case {
        const char* what;
        Fault fault;
        bool beforeStart;
        RendererStatus status;
        const char* notice;          // posted with the renderer as object, or none
        bool pullsGoOn;
        bool emptied;                // nothing queued left at once
    };
    const Case cases[] = {
        {"never pulls", Fault::NeverPulls, true, RendererStatus::Unknown, nullptr, false, true},
        {"stops pulling", Fault::StopsPulling, false, RendererStatus::Rendering, nullptr, false, false},
        {"fails", Fault::Fails, false, RendererStatus::Failed, nullptr, false, false},
        {"flushes automatically", Fault::FlushesAutomatically, false, RendererStatus::Rendering,
            platform::media::kRendererWasFlushedAutomaticallyNotification, true, true},
        {"changes configuration", Fault::ChangesConfiguration, false, RendererStatus::Rendering,
            platform::media::kRendererOutputConfigurationDidChangeNotification, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        Rig rig({.framesPerPull = 1024});
        std::vector<RendererStatus> statuses;
        std::mutex heardMutex;
        std::vector<std::string> heard;
        auto observation = rig.renderer->observe("status", Observable::New,
            [&](const Observable::Change& change) { statuses.push_back(*change.newValue.get<RendererStatus>()); });
        auto observer = NotificationCenter::defaultCenter().addObserver("", rig.renderer.get(), nullptr,
            [&](const Notification& notice) {
                std::lock_guard lock(heardMutex);
                heard.push_back(notice.name);
            });
        if (c.beforeStart)
            rig.output->misbehave(c.fault);
        rig.play(2.0);
        world.advance(3s);
        if (!c.beforeStart) {
            ASSERT_GT(rig.renderer->playedFrameCount(), 0);
            // Nothing is fed from here on, so that what a flush leaves is seen: asked after the fault, a
            // feed already woken by the flush could refill the queue first.
            rig.renderer->stopRequestingMediaData();
            rig.output->misbehave(c.fault);
            world.runUntilIdle();
        }
        int blockCallsThen = rig.blockCalls;
        int64_t pullsThen = int64_t(rig.output->pulls().size());
        int64_t queuedThen = rig.renderer->queuedFrameCount();
        world.advance(2s);

        EXPECT_EQ(rig.renderer->status(), c.status);
        if (c.status == RendererStatus::Failed) {
            ASSERT_TRUE(rig.renderer->error());
            EXPECT_EQ(rig.renderer->error()->code, platform::media::kMediaErrorOutputFailed);
            EXPECT_EQ(statuses.back(), RendererStatus::Failed);
            EXPECT_FALSE(rig.renderer->isReadyForMoreMediaData());
        }
        {
            std::lock_guard lock(heardMutex);
            EXPECT_EQ(heard, c.notice ? std::vector<std::string> {c.notice} : std::vector<std::string> {});
        }
        EXPECT_EQ(int64_t(rig.output->pulls().size()) > pullsThen, c.pullsGoOn);
        EXPECT_EQ(queuedThen == 0, c.emptied) << queuedThen;
        if (c.fault == Fault::NeverPulls) {
            EXPECT_EQ(rig.blockCalls, 0);   // never ready, so never asked
            EXPECT_FALSE(rig.renderer->isReadyForMoreMediaData());
            EXPECT_EQ(rig.chunksFed, 0);
        }
        if (c.fault == Fault::StopsPulling) {
            EXPECT_EQ(rig.blockCalls, blockCallsThen);
            EXPECT_EQ(rig.renderer->queuedFrameCount(), queuedThen);   // nothing plays any more
        }
    }
}

TEST(OutputTest, aPullOfTheOutputAllocatesNothingAndTakesNoLock)
{
    if (!platform::system::testing::RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the heap and lock counters are not in sanitizer builds";
    World world;
    Rig rig({.framesPerPull = 512, .maximumRecordedFrames = 0});
    rig.play(0.1);
    world.advance(1s);
    platform::system::testing::RealTimeGuard guard;
    world.advance(5s);
    EXPECT_GT(rig.renderer->playedFrameCount(), 4 * 44100);
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}

} // namespace

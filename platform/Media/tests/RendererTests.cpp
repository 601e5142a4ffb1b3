// RendererTests: the renderer's status as observed, its request loop on a queue, enqueue, flush, and what a pull of
// its output plays at which time base time, including the real-time rule of that pull; the output's notices.
#include "MediaTestSupport.h"

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaErrors.h"
#include "platform/Media/SampleBufferAudioRenderer.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/testing/RealTimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::dispatch::Queue;
using platform::media::RendererStatus;
using platform::media::SampleBufferAudioRenderer;
using platform::media::Time;
using platform::media::TimeBase;
using platform::media::TimePitchAlgorithm;
using platform::media::testsupport::rampBuffer;
using platform::observation::AnyValue;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::observation::Observable;
using platform::testing::World;

namespace {

// Plays the part of the output by hand: a test queues ramp buffers of known samples, anchors a
// time base to the virtual host time, pulls, and compares what comes out with the stamps that went
// in. The virtual clock moves when a test advances the world, so a pull repeated without an
// advance asks for the same moment again. Tests that pull link the time base first, and the
// request block's calls are counted after the world has run until idle.
constexpr int64_t kChunk = 8192;

// The scale equals rampBuffer's default sample rate, so stamps fall on whole frames without
// rounding.
Time framesAt(int64_t frames) { return Time::make(frames, 44100); }

// The world is declared first, so it exists before the renderer and time base are made and
// outlives both.
class RendererTest : public ::testing::Test {
protected:
    World world;
    std::shared_ptr<SampleBufferAudioRenderer> renderer = SampleBufferAudioRenderer::create();
    // Stands at rate 0 until a test anchors it, so linking alone makes nothing play.
    std::shared_ptr<TimeBase> timeBase = std::make_shared<TimeBase>();

    void link() { renderer->setSynchronizerLink(SampleBufferAudioRenderer::SynchronizerLink {timeBase, {}, {}}); }
    // One pull of `frames` at the host time now, as an output makes it.
    std::vector<float> pull(int64_t frames)
    {
        // Filled with 99 so that a zero found later was written by the pull and is not left over
        // from the vector's initial value.
        std::vector<float> out(size_t(frames) * 2, 99.0f);
        renderer->render(out, 2, platform::media::hostTimeNow());
        renderer->afterRender();
        return out;
    }
};

TEST_F(RendererTest, statusIsObservedAsItChangesAndAFailedRendererTakesNothing)
{
    std::vector<RendererStatus> seen;
    // Collects changes only: the initial Unknown never arrives, and the second enqueue, which
    // leaves the status at Rendering, adds no entry.
    auto observation = renderer->observe("status", Observable::New, [&](const Observable::Change& change) {
        seen.push_back(*change.newValue.get<RendererStatus>());
    });
    EXPECT_EQ(renderer->status(), RendererStatus::Unknown);
    EXPECT_FALSE(renderer->error());
    renderer->enqueue(rampBuffer(kChunk, 0, framesAt(0)));
    renderer->enqueue(rampBuffer(kChunk, 0, framesAt(kChunk)));
    EXPECT_EQ(renderer->status(), RendererStatus::Rendering);
    EXPECT_EQ(renderer->queuedFrameCount(), 2 * kChunk);

    // Another sample rate than the first buffer's fails it.
    renderer->enqueue(rampBuffer(kChunk, 0, framesAt(2 * kChunk), 48000));
    EXPECT_EQ(renderer->status(), RendererStatus::Failed);
    ASSERT_TRUE(renderer->error());
    EXPECT_EQ(renderer->error()->code, platform::media::kMediaErrorUnsupportedFormat);
    EXPECT_FALSE(renderer->isReadyForMoreMediaData());
    renderer->enqueue(rampBuffer(kChunk, 0, framesAt(3 * kChunk)));
    // Still the two chunks from before the failure: neither the 48000 Hz buffer nor the matching
    // one after it was queued, and failing did not drop what was there.
    EXPECT_EQ(renderer->queuedFrameCount(), 2 * kChunk);
    EXPECT_EQ(seen, (std::vector {RendererStatus::Rendering, RendererStatus::Failed}));

    // The output failing fails a fresh renderer with the output's error.
    auto other = SampleBufferAudioRenderer::create();
    other->outputDidFail(platform::media::mediaError(platform::media::kMediaErrorOutputFailed, "gone"));
    EXPECT_EQ(other->status(), RendererStatus::Failed);
    EXPECT_EQ(other->error()->message, "gone");
}

TEST_F(RendererTest, requestsMediaOnItsQueueWhileReadyAndAfterPullsThatMakeRoom)
{
    link();
    auto queue = Queue::createSerial("test.renderer.feed");
    std::atomic<int> calls = 0;
    std::atomic<bool> onQueue = true;
    int64_t next = 0;
    // The block holds references to this test's locals while the renderer belongs to the fixture
    // and outlives them, so requests must be stopped before the test returns. `next` needs no
    // atomic because the test reads it only once the world is idle.
    renderer->requestMediaDataWhenReady(queue, [&] {
        ++calls;
        onQueue = onQueue && Queue::currentLabel() == "test.renderer.feed";
        // Readiness must be asked again after each enqueue. Five chunks are 40960 frames, 0.93 s,
        // so a sixth is still taken; at 49152 frames the loop ends.
        while (renderer->isReadyForMoreMediaData()) {
            renderer->enqueue(rampBuffer(kChunk, 0, framesAt(next)));
            next += kChunk;
        }
    });
    world.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onQueue);
    // Ready while under 1 s is queued: six chunks (1.11 s).
    EXPECT_EQ(next, 6 * kChunk);
    EXPECT_FALSE(renderer->isReadyForMoreMediaData());

    // A pull while the time base stands still plays nothing, so nothing is asked for.
    pull(4096);
    world.runUntilIdle();
    EXPECT_EQ(calls, 1);

    timeBase->setRateAndAnchorTime(1, Time::zero(), platform::media::hostTimeNow());
    // Plays the first chunk whole, leaving 40960 frames queued. That is under a second again, so
    // the block is called once more and adds a single chunk.
    pull(kChunk);
    world.runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(next, 7 * kChunk);

    renderer->stopRequestingMediaData();
    EXPECT_FALSE(renderer->isRequestingMediaData());
    // One chunk's length, cut to whole nanoseconds, so the next pull starts where the last one
    // ended. It makes room as the first did, but with requests stopped the call count stays at 2.
    world.advance(std::chrono::nanoseconds(kChunk * 1'000'000'000LL / 44100));
    pull(kChunk);
    world.runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(renderer->playedFrameCount(), 2 * kChunk);
}

TEST_F(RendererTest, aPullPlaysEachFrameAtItsOutputPresentationTime)
{
    link();
    Time start = Time::make(10, 1);
    // The first buffer starts 100 frames after the time base's time now; the
    // second follows it without a gap, the third after a gap of 50 frames.
    auto first = rampBuffer(1000, 1, start + framesAt(100));
    auto second = rampBuffer(1000, 1001, start + framesAt(1100));
    auto third = rampBuffer(1000, 5001, start + framesAt(2150));
    for (const auto& buffer : {first, second, third})
        renderer->enqueue(buffer);
    timeBase->setRateAndAnchorTime(1, start, platform::media::hostTimeNow());

    std::vector<float> played;
    // Four pulls cover frames 0 to 4095, with edges at 1024, 2048 and 3072, one inside each
    // buffer. Each advance is cut to whole nanoseconds, so a pull starts a hair before its frame;
    // the checks below hold only if that repeats or drops no frame.
    for (int i = 0; i < 4; ++i) {
        auto out = pull(1024);
        played.insert(played.end(), out.begin(), out.end());
        world.advance(std::chrono::nanoseconds(1024 * 1'000'000'000LL / 44100));
    }
    auto left = [&](size_t frame) { return played[frame * 2]; };
    auto right = [&](size_t frame) { return played[frame * 2 + 1]; };
    EXPECT_EQ(left(99), 0);
    // Frame 100 carries 1, frame 1099 carries 1000, and frame 1100 carries 1001 from the second
    // buffer.
    for (size_t frame = 100; frame < 2100; ++frame) {
        ASSERT_EQ(left(frame), float(frame - 99)) << frame;   // continuous across buffers and pulls
        ASSERT_EQ(right(frame), -float(frame - 99)) << frame;
    }
    for (size_t frame = 2100; frame < 2150; ++frame)
        ASSERT_EQ(left(frame), 0) << frame;
    EXPECT_EQ(left(2150), 5001);
    EXPECT_EQ(left(3149), 6000);
    EXPECT_EQ(left(3150), 0);
    // Counts frames taken from buffers, not the silence around them: 3000 of the 4096 pulled.
    EXPECT_EQ(renderer->playedFrameCount(), 3000);
    EXPECT_EQ(renderer->skippedLateFrameCount(), 0);
    EXPECT_EQ(renderer->queuedFrameCount(), 0);
}

TEST_F(RendererTest, skipsWhatIsLateAndFlushDropsWhatIsQueued)
{
    link();
    Time start = Time::make(10, 1);
    renderer->enqueue(rampBuffer(1000, 1, start - framesAt(2000)));   // wholly past
    renderer->enqueue(rampBuffer(1000, 1001, start - framesAt(500)));  // half past
    timeBase->setRateAndAnchorTime(1, start, platform::media::hostTimeNow());
    auto out = pull(512);
    // The second buffer's first 500 frames are past, so the pull opens with 1001 + 500 = 1501 and
    // ends the buffer at frame 499 with 2000. Skipped are 1000 + 500 frames.
    EXPECT_EQ(out[0], 1501);
    EXPECT_EQ(out[499 * 2], 2000);
    EXPECT_EQ(out[500 * 2], 0);
    EXPECT_EQ(renderer->skippedLateFrameCount(), 1500);
    EXPECT_EQ(renderer->playedFrameCount(), 500);

    // Stamped exactly where the next pull begins, so it would be heard there if the flush left it
    // queued.
    renderer->enqueue(rampBuffer(1000, 1, start + framesAt(512)));
    EXPECT_EQ(renderer->queuedFrameCount(), 1000);
    renderer->flush();
    EXPECT_EQ(renderer->queuedFrameCount(), 0);
    EXPECT_TRUE(renderer->isReadyForMoreMediaData());
    world.advance(std::chrono::nanoseconds(512 * 1'000'000'000LL / 44100));
    out = pull(2048);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float sample) { return sample == 0; }));
    EXPECT_EQ(renderer->playedFrameCount(), 500);

    // What comes after the flush plays.
    Time later = timeBase->time() + framesAt(2048 + 10);
    renderer->enqueue(rampBuffer(100, 7, later));
    // The stamp lies 2058 frames after the previous pull's start; moving on 2048 puts it at frame
    // 10 of this pull.
    world.advance(std::chrono::nanoseconds(2048 * 1'000'000'000LL / 44100));
    out = pull(512);
    EXPECT_EQ(out[9 * 2], 0);
    EXPECT_EQ(out[10 * 2], 7);
}

TEST_F(RendererTest, aPullAllocatesNothingAndTakesNoLock)
{
    if (!platform::system::testing::RealTimeGuard::isAvailable())
        GTEST_SKIP() << "the heap and lock counters are not in sanitizer builds";
    link();
    for (int i = 0; i < 8; ++i)
        renderer->enqueue(rampBuffer(kChunk, 0, framesAt(i * kChunk)));
    timeBase->setRateAndAnchorTime(1, Time::zero(), platform::media::hostTimeNow());
    // The vector and host time are made before the guard, so their own cost is not counted.
    std::vector<float> out(1024 * 2);
    Time host = platform::media::hostTimeNow();
    platform::system::testing::RealTimeGuard guard;
    for (int i = 0; i < 64; ++i) {   // across buffer edges, and a flush
        if (i == 40) {
            guard.reset();
            renderer->flush();
            guard.reset();
        }
        // Times are computed rather than reached by advancing the world, which keeps the clock's
        // own work out of the counts. A chunk edge comes every eighth pull.
        renderer->render(out, 2, host + framesAt(1024 * i));
    }
    EXPECT_EQ(guard.heapCalls(), 0u) << guard.report();
    EXPECT_EQ(guard.locks(), 0u) << guard.report();
}

TEST_F(RendererTest, keepsItsOutputDeviceAndTimePitchAndPostsTheOutputsNotices)
{
    EXPECT_FALSE(renderer->audioOutputDeviceUniqueID());
    renderer->setAudioOutputDeviceUniqueID("clock-device");
    EXPECT_EQ(renderer->audioOutputDeviceUniqueID(), "clock-device");
    renderer->setAudioTimePitchAlgorithm(TimePitchAlgorithm::TimeDomain);
    EXPECT_EQ(renderer->audioTimePitchAlgorithm(), TimePitchAlgorithm::TimeDomain);

    std::vector<std::string> heard;
    // The list is read below without running the world, so each notice must arrive before the call
    // that posts it returns.
    auto observer = NotificationCenter::defaultCenter().addObserver("", renderer.get(), nullptr,
        [&](const Notification& notice) { heard.push_back(notice.name); });
    renderer->enqueue(rampBuffer(kChunk, 0, framesAt(0)));
    renderer->outputConfigurationDidChange();
    EXPECT_EQ(renderer->queuedFrameCount(), kChunk);
    renderer->outputWasFlushedAutomatically();
    // A configuration change keeps the queue, while an automatic flush empties it; neither alters
    // the status, which the enqueue alone had set to Rendering.
    EXPECT_EQ(renderer->queuedFrameCount(), 0);
    EXPECT_EQ(heard, (std::vector<std::string> {platform::media::kRendererOutputConfigurationDidChangeNotification,
                         platform::media::kRendererWasFlushedAutomaticallyNotification}));
    EXPECT_EQ(renderer->status(), RendererStatus::Rendering);
}

} // namespace

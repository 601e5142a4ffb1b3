// SynchronizerTests: renderers linked to one time base, rates set at once or delayed until every renderer has media,
// the rate-change notice, and renderers removed at once or at a time base time.
#include "MediaTestSupport.h"

#include "platform/Dispatch/testing/World.h"
#include "platform/Media/HostTime.h"
#include "platform/Media/MediaOutputs.h"
#include "platform/Media/SampleBufferRenderSynchronizer.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using platform::media::SampleBufferAudioRenderer;
using platform::media::SampleBufferRenderSynchronizer;
using platform::media::Time;
using platform::media::testsupport::rampBuffer;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using platform::testing::World;

namespace {

Time framesAt(int64_t frames) { return Time::make(frames, 44100); }
Time seconds(double s) { return Time::withSeconds(s, Time::kNanosecondScale); }

void expectNear(const Time& actual, const Time& expected)
{
    ASSERT_TRUE(actual.isNumeric()) << actual.description();
    EXPECT_LE(std::abs((actual - expected).convertScale(Time::kNanosecondScale).value()), 2)
        << actual.description() << " vs " << expected.description();
}

class SynchronizerTest : public ::testing::Test {
protected:
    World world;
    std::shared_ptr<SampleBufferRenderSynchronizer> synchronizer = SampleBufferRenderSynchronizer::create();
    std::shared_ptr<SampleBufferAudioRenderer> renderer = SampleBufferAudioRenderer::create();
    std::vector<double> notices;   // the time base's rate at each notice
    std::shared_ptr<NotificationCenter::Observer> observer = NotificationCenter::defaultCenter().addObserver(
        platform::media::kSynchronizerRateDidChangeNotification, synchronizer.get(), nullptr,
        [this](const Notification&) { notices.push_back(synchronizer->timeBase()->rate()); });
};

TEST_F(SynchronizerTest, setsTheRateAtOnceWithoutTheDelay)
{
    synchronizer->addRenderer(renderer);
    EXPECT_EQ(synchronizer->renderers(), (std::vector {renderer}));
    EXPECT_EQ(synchronizer->rate(), 0);
    synchronizer->setRate(1, seconds(5));
    EXPECT_EQ(synchronizer->rate(), 1);
    EXPECT_EQ(synchronizer->timeBase()->rate(), 1);
    world.advance(2s);
    expectNear(synchronizer->currentTime(), seconds(7));
    // The same rate at another time is no rate change.
    synchronizer->setRate(1, seconds(100));
    synchronizer->setRate(0, seconds(100));
    world.advance(1s);
    expectNear(synchronizer->currentTime(), seconds(100));
    EXPECT_EQ(notices, (std::vector<double> {1, 0}));

    // At a host time: it reads that time then.
    Time host = platform::media::hostTimeNow();
    synchronizer->setRate(1, seconds(10), host + seconds(0.5));
    world.advance(1s);
    expectNear(synchronizer->currentTime(), seconds(10.5));
}

TEST_F(SynchronizerTest, delaysAStartUntilEveryRendererHasEnoughMedia)
{
    auto second = SampleBufferAudioRenderer::create();
    synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(true);
    EXPECT_TRUE(synchronizer->delaysRateChangeUntilHasSufficientMediaData());
    synchronizer->addRenderer(renderer);
    synchronizer->addRenderer(second);

    Time priming = seconds(3600);
    synchronizer->setRate(1, priming);
    EXPECT_EQ(synchronizer->rate(), 1);
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    EXPECT_TRUE(synchronizer->hasPendingRateChange());
    world.advance(1s);

    // 0.1 s is enough: 2000 frames are not, one 8192-frame chunk is; both renderers must have it.
    renderer->enqueue(rampBuffer(2000, 0, priming));
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    renderer->enqueue(rampBuffer(8192, 0, priming + framesAt(2000)));
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    EXPECT_TRUE(notices.empty());
    world.advance(250ms);
    Time started = platform::media::hostTimeNow();
    second->enqueue(rampBuffer(8192, 0, priming));
    EXPECT_EQ(synchronizer->timeBase()->rate(), 1);
    EXPECT_FALSE(synchronizer->hasPendingRateChange());
    EXPECT_EQ(notices, (std::vector<double> {1}));
    // It read the asked time when the media came, not when it was asked.
    expectNear(synchronizer->timeBase()->timeAtHostTime(started), priming);
    world.advance(1s);
    expectNear(synchronizer->currentTime(), priming + seconds(1));

    // Stopping is never delayed; neither is a change while the time base runs.
    synchronizer->setRate(0, seconds(1));
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    renderer->flush();
    second->flush();
    synchronizer->setRate(1, seconds(2));
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    // Stopping cancels a start still waiting, and turning the delay off starts a waiting one at once.
    synchronizer->setRate(0, seconds(3));
    EXPECT_FALSE(synchronizer->hasPendingRateChange());
    synchronizer->setRate(1, seconds(4));
    synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(false);
    EXPECT_EQ(synchronizer->timeBase()->rate(), 1);
    expectNear(synchronizer->currentTime(), seconds(4));
    EXPECT_EQ(notices, (std::vector<double> {1, 0, 1}));
}

TEST_F(SynchronizerTest, aRemovedRendererNoLongerHoldsUpAStart)
{
    auto silent = SampleBufferAudioRenderer::create();
    synchronizer->setDelaysRateChangeUntilHasSufficientMediaData(true);
    synchronizer->addRenderer(renderer);
    synchronizer->addRenderer(silent);
    renderer->enqueue(rampBuffer(8192, 0, Time::zero()));
    synchronizer->setRate(1, Time::zero());
    EXPECT_EQ(synchronizer->timeBase()->rate(), 0);
    std::atomic<int> removed = -1;
    synchronizer->removeRenderer(silent, Time(), [&](bool didRemove) { removed = didRemove; });
    EXPECT_EQ(synchronizer->timeBase()->rate(), 1);
    world.runUntilIdle();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(synchronizer->renderers(), (std::vector {renderer}));
}

TEST_F(SynchronizerTest, removesARendererWhenTheTimeBaseReachesTheTimeAsked)
{
    synchronizer->addRenderer(renderer);
    synchronizer->setRate(1, Time::zero());
    renderer->enqueue(rampBuffer(8192, 0, seconds(5)));
    std::atomic<int> removed = -1;
    synchronizer->removeRenderer(renderer, seconds(2), [&](bool didRemove) { removed = didRemove; });
    world.advance(1999ms);
    EXPECT_EQ(removed, -1);
    EXPECT_EQ(synchronizer->renderers().size(), 1u);
    world.advance(1ms);
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(synchronizer->renderers().empty());
    EXPECT_EQ(renderer->queuedFrameCount(), 0);   // flushed on removal

    // A renderer that was never added: false, and nothing changes.
    auto stranger = SampleBufferAudioRenderer::create();
    synchronizer->removeRenderer(stranger, Time(), [&](bool didRemove) { removed = didRemove; });
    world.runUntilIdle();
    EXPECT_EQ(removed, 0);
}

} // namespace

namespace {

// An output that never pulls, whose clock cannot read until told (a receiver before its first position).
class LateOutput final : public platform::media::MediaOutput {
public:
    struct Clock final : platform::media::MediaClock {
        std::atomic<bool> readable = false;
        Time timeAtHostTime(const Time& hostTime) const override { return readable ? hostTime + seconds(50) : Time(); }
        Time hostTimeAtTime(const Time& clockTime) const override { return readable ? clockTime - seconds(50) : Time(); }
    };
    std::shared_ptr<Clock> lateClock = std::make_shared<Clock>();

    std::string uniqueID() const override { return "late"; }
    std::shared_ptr<const platform::media::MediaClock> clock() const override { return lateClock; }
    double sampleRate() const override { return 44100; }
    uint32_t channelCount() const override { return 2; }
    void attach(std::shared_ptr<platform::media::MediaOutputSource>) override { }
    void detach(const platform::media::MediaOutputSource*) override { }
};

TEST_F(SynchronizerTest, takesUpAnOutputClockOnceItCanRead)
{
    auto output = std::make_shared<LateOutput>();
    platform::media::MediaOutputs::add(output);
    synchronizer->addRenderer(renderer);
    renderer->setAudioOutputDeviceUniqueID("late");
    EXPECT_EQ(synchronizer->timeBase()->sourceClock(), platform::media::MediaClock::hostTimeClock());
    renderer->enqueue(rampBuffer(100, 0, Time::zero()));
    EXPECT_EQ(synchronizer->timeBase()->sourceClock(), platform::media::MediaClock::hostTimeClock());
    // The next enqueue after the clock can read switches the time base to it.
    output->lateClock->readable = true;
    renderer->enqueue(rampBuffer(100, 0, framesAt(100)));
    EXPECT_EQ(synchronizer->timeBase()->sourceClock(), output->lateClock);
    platform::media::MediaOutputs::reset();
}

} // namespace

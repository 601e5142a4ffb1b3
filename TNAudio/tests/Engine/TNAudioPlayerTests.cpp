// TNAudioPlayerTests: starting on sound, the lead of the writer, stopping after the silence period, the gain, and the end.
#include "TNAudioPlayer.h"

#include "EngineTestWorld.h"
#include "HDXDevice+TNAudioVirtualVolume.h"
#include "TNMixQueue.h"

#include "HDXAudioBuffer.h"
#include "HDXBuffer.h"
#include "HDXDevice.h"
#include "HDXDispatchQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using engine_test::EngineTestWorld;

namespace {

// A runner whose IO cycles the test drives, standing in for the device's IO
// thread; it keeps the first sample of every cycle's output.
class CycleRunner : public TNAudioPlayerRunner {
public:
    CycleRunner(uint32_t channels) : m_channels(channels) { }
    ~CycleRunner() override { m_queue->cancel(); }

    std::shared_ptr<HDXDispatchQueue> queue() const override { return m_queue; }
    void setFrameCount(uint32_t frameCount) override { frames = frameCount; }
    void setSampleRate(double sampleRate) override { rate = sampleRate; }
    HDXDeviceNodePtr addDevice(const std::shared_ptr<HDXDevice>& device, uint32_t channelCount,
        std::optional<std::vector<HDXChannelMappingPtr>> mappings, HDXDeviceNodeIOBlock ioblock) override
    {
        std::lock_guard lock(m_mutex);
        m_block = ioblock;
        m_node = HDXDeviceNode::initWithDevice(device, channelCount, std::move(mappings), std::move(ioblock));
        return m_node;
    }
    void removeDevice(const HDXDeviceNodePtr& node) override
    {
        std::lock_guard lock(m_mutex);
        if (node && node == m_node) {
            m_node.reset();
            m_block = nullptr;
            ++removals;
        }
    }
    void start() override
    {
        running = true;
        ++starts;
    }
    void stop() override
    {
        running = false;
        ++stops;
    }

    // Lets the start and stop blocks the player queued run.
    void settle() { m_queue->dispatchSync([] { }); }
    // One IO cycle while running: the node's cleared buffer through the block.
    // Returns the output's first sample, or nothing when not running.
    std::optional<float> cycle()
    {
        settle();
        HDXDeviceNodeIOBlock block;
        {
            std::lock_guard lock(m_mutex);
            block = m_block;
        }
        if (!running || !block)
            return std::nullopt;
        auto buffer = HDXBuffer::create(m_channels, frames, rate, true);
        block(m_sampleTime, *buffer);
        m_sampleTime += frames;
        return buffer->samples()[0];
    }
    std::vector<float> cycles(int count)
    {
        std::vector<float> output;
        for (int i = 0; i < count; ++i)
            output.push_back(cycle().value_or(-1));
        return output;
    }

    uint32_t frames = 0;
    double rate = 0;
    std::atomic<bool> running{false};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> removals{0};

private:
    const uint32_t m_channels;
    const std::shared_ptr<HDXDispatchQueue> m_queue = HDXDispatchQueue::initWithName(std::string("player runner"));
    std::mutex m_mutex;
    HDXDeviceNodePtr m_node;
    HDXDeviceNodeIOBlock m_block;
    uint64_t m_sampleTime = 0;
};

std::shared_ptr<HDXAudioBuffer> tone(uint32_t frames, double rate, float value)
{
    auto buffer = HDXAudioBuffer::create(2, frames, rate, true, true);
    float* samples = buffer->interleavedSamples();
    for (size_t i = 0; i < size_t(frames) * 2; ++i)
        samples[i] = value;
    return buffer;
}

class TNAudioPlayerTest : public testing::Test {
protected:
    // Headphones are not the default device; the speakers are.
    std::unique_ptr<TNAudioPlayer> makePlayer(const char* uid, uint32_t frames, double rate)
    {
        runner = std::make_shared<CycleRunner>(2);
        return std::make_unique<TNAudioPlayer>(test.device(uid), 2, frames, rate, runner);
    }

    EngineTestWorld test;
    std::shared_ptr<CycleRunner> runner;
};

} // namespace

TEST_F(TNAudioPlayerTest, SilenceAloneNeverStartsTheDevice)
{
    auto player = makePlayer("Speakers", 512, 48000);
    EXPECT_EQ(player->description(), "TNAudioPlayer -> Speakers");
    EXPECT_EQ(runner->frames, 512u);
    EXPECT_EQ(runner->rate, 48000);
    EXPECT_EQ(player->queue()->queueSize(), 48000u);
    for (int i = 0; i < 10; ++i)
        player->process(*tone(512, 48000, 0));
    runner->settle();
    EXPECT_EQ(runner->starts, 0);
    EXPECT_FALSE(player->isStarted());
    EXPECT_EQ(player->writeSampleTime(), 10 * 512);
}

TEST_F(TNAudioPlayerTest, SoundStartsTheDeviceAndIsHeardAfterTheWritersLead)
{
    auto player = makePlayer("Speakers", 512, 48000);
    player->process(*tone(512, 48000, 0));
    player->process(*tone(512, 48000, 0.5f));
    EXPECT_TRUE(player->isStarted());
    EXPECT_EQ(player->writeSampleTime(), TNAudioPlayer::kWriteOffset + 512);
    // A later audible buffer while started neither resets nor moves the writer back.
    player->process(*tone(512, 48000, 0.25f));
    EXPECT_EQ(player->writeSampleTime(), TNAudioPlayer::kWriteOffset + 1024);

    auto output = runner->cycles(34);
    EXPECT_EQ(runner->starts, 1);
    const std::vector<float> lead(32, 0.0f);
    EXPECT_EQ(std::vector<float>(output.begin(), output.begin() + 32), lead) << "16384 frames of silence first";
    EXPECT_EQ(output[32], 0.5f);
    EXPECT_EQ(output[33], 0.25f);
}

TEST_F(TNAudioPlayerTest, MoreThanTheSilencePeriodStopsTheDevice)
{
    // Periods of half a second: six make exactly 3 s, which is not more.
    auto player = makePlayer("Speakers", 24000, 48000);
    player->process(*tone(24000, 48000, 0.5f));   // heard at 16384, mostly in the first period
    runner->cycle();
    runner->cycle();   // the rest of the sound
    EXPECT_EQ(player->secondsSilent(), 0);
    for (int period = 1; period <= 6; ++period) {
        SCOPED_TRACE(period);
        runner->cycle();
        EXPECT_DOUBLE_EQ(player->secondsSilent(), period * 0.5);
        EXPECT_TRUE(player->isStarted());
    }
    runner->cycle();   // the seventh
    EXPECT_FALSE(player->isStarted());
    runner->settle();
    EXPECT_EQ(runner->stops, 1);
    EXPECT_FALSE(runner->running);

    // Sound again starts it again, from a reset queue and the writer's lead.
    player->process(*tone(24000, 48000, 0.5f));
    EXPECT_TRUE(player->isStarted());
    EXPECT_EQ(player->secondsSilent(), 0);
    EXPECT_EQ(player->queue()->getLastReadSampleTime(), -1);
    runner->settle();
    EXPECT_EQ(runner->starts, 2);
}

TEST_F(TNAudioPlayerTest, TheLaterOfAQuickStopAndStartDecides)
{
    auto player = makePlayer("Speakers", 512, 48000);
    player->start();
    runner->settle();
    ASSERT_TRUE(runner->running);
    for (bool endStarted : {true, false}) {
        SCOPED_TRACE(endStarted ? "stop, then start" : "start, then stop");
        if (endStarted) {
            player->stop();
            player->start();
        } else {
            player->start();
            player->stop();
        }
        runner->settle();
        EXPECT_EQ(runner->running, endStarted);
        EXPECT_EQ(player->isStarted(), endStarted);
    }
}

TEST_F(TNAudioPlayerTest, TheGainFollowsTheDefaultDeviceAndItsSoftwareVolume)
{
    auto headphones = test.device("Headphones");
    headphones->setOverride(platform::foundation::Value(0.5), SVKVolumeKey);
    test.world.runUntilIdle();
    auto player = makePlayer("Headphones", 512, 48000);
    EXPECT_DOUBLE_EQ(player->gain(), 0.5);

    test.makeDefaultOutput("Headphones");
    EXPECT_DOUBLE_EQ(player->gain(), 1.0) << "the default device plays at unity whatever its volume";
    test.makeDefaultOutput("Speakers");
    EXPECT_DOUBLE_EQ(player->gain(), 0.5);

    headphones->setOverride(platform::foundation::Value(true), SVKMutedKey);
    test.world.runUntilIdle();
    EXPECT_DOUBLE_EQ(player->gain(), 0.0);
    headphones->setOverride(platform::foundation::Value(true), SVKDuckingDisabledKey);
    test.world.runUntilIdle();
    EXPECT_DOUBLE_EQ(player->gain(), 1.0);
    headphones->setOverride(std::nullopt, SVKDuckingDisabledKey);
    headphones->setOverride(std::nullopt, SVKMutedKey);
    test.world.runUntilIdle();

    // Measured on the output: the gain applies to what is played.
    player->process(*tone(512, 48000, 0.8f));
    auto output = runner->cycles(33);
    EXPECT_FLOAT_EQ(output[32], 0.4f);
}

TEST_F(TNAudioPlayerTest, AfterTheEndTheDeviceHearsSilenceAndLosesItsNode)
{
    auto player = makePlayer("Speakers", 512, 48000);
    player->process(*tone(512, 48000, 0.5f));
    runner->cycles(10);
    player.reset();
    // Cycles before the main queue removes the node play nothing.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(runner->cycle().value_or(0), 0.0f);
    EXPECT_EQ(runner->removals, 0);
    test.world.runUntilIdle();
    EXPECT_EQ(runner->removals, 1);
    EXPECT_EQ(runner->cycle(), std::nullopt);
}

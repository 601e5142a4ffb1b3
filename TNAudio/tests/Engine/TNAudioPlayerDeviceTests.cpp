// TNAudioPlayerDeviceTests: the player on a simulated device through the session runner, measured on what the device played.
#include "TNAudioPlayer.h"

#include "EngineTestWorld.h"
#include "HDXDevice+TNAudioVirtualVolume.h"

#include "HDXAudioBuffer.h"
#include "HDXDevice.h"

#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Dispatch/Seconds.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using engine_test::EngineTestWorld;
using platform::coreaudio::testing::amplitudeAt;
using platform::dispatch::durationFromSeconds;

namespace {

constexpr double kRate = 44100;
constexpr uint32_t kFrames = 512;
constexpr double kToneHz = 441;   // 100 samples a period at 44.1 kHz
const auto kPeriod = durationFromSeconds(kFrames / kRate);

// The headphones (44.1 kHz, not the default device) at half their software
// volume, recorded, with a player that the test feeds one buffer a period.
class TNAudioPlayerOnADevice : public testing::Test {
protected:
    TNAudioPlayerOnADevice()
    {
        device->setOverride(platform::foundation::Value(0.5), SVKVolumeKey);
        test.world.runUntilIdle();
        test.hal->io().setRecording(test.id("Headphones"), true);
        player = std::make_unique<TNAudioPlayer>(device, 2, kFrames, kRate);
    }
    ~TNAudioPlayerOnADevice() override
    {
        player.reset();
        test.world.runUntilIdle();
    }

    // Feeds `buffers` periods of the tone (or of silence), moving the clock one period after each.
    void feed(int buffers, bool tone)
    {
        for (int i = 0; i < buffers; ++i) {
            auto buffer = HDXAudioBuffer::create(2, kFrames, kRate, true, true);
            float* samples = buffer->interleavedSamples();
            for (uint32_t frame = 0; frame < kFrames && tone; ++frame) {
                const float value = float(0.5 * std::sin(2 * std::numbers::pi * kToneHz * double(m_fed + frame) / kRate));
                samples[2 * frame] = samples[2 * frame + 1] = value;
            }
            m_fed += kFrames;
            if (player)
                player->process(*buffer);
            test.world.advance(kPeriod);
        }
    }
    // The left channel of everything recorded since the last call, interleaved pairs kept.
    std::vector<float> recorded()
    {
        std::vector<float> samples;
        for (const auto& cycle : test.hal->io().takeRecording(test.id("Headphones")))
            if (!cycle.streams.empty())
                samples.insert(samples.end(), cycle.streams[0].begin(), cycle.streams[0].end());
        return samples;
    }
    bool deviceRuns() { return test.hal->io().isRunning(test.id("Headphones")); }

    EngineTestWorld test;
    std::shared_ptr<HDXDevice> device = test.device("Headphones");
    std::unique_ptr<TNAudioPlayer> player;

private:
    int64_t m_fed = 0;
};

size_t firstAudibleFrame(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > 1e-3)
            return i / 2;
    return SIZE_MAX;
}

} // namespace

TEST_F(TNAudioPlayerOnADevice, SoundStartsTheDeviceAndIsHeardAfterTheLeadAtTheSoftwareVolume)
{
    feed(20, false);
    EXPECT_FALSE(deviceRuns()) << "silence alone never starts the device";
    EXPECT_TRUE(recorded().empty());

    feed(86, true);   // a second of the tone
    ASSERT_TRUE(deviceRuns());
    feed(40, false);
    auto samples = recorded();
    const size_t first = firstAudibleFrame(samples);
    ASSERT_NE(first, SIZE_MAX);
    EXPECT_NEAR(double(first), double(TNAudioPlayer::kWriteOffset), kFrames) << "the writer's lead is heard as silence first";
    // Half a second into the tone: its level is the tone's at the device's software volume.
    std::vector<float> window(samples.begin() + 2 * (first + 22050), samples.begin() + 2 * (first + 22050 + 4400));
    EXPECT_NEAR(amplitudeAt(window, 2, 0, kToneHz, kRate), 0.25, 0.01);
}

TEST_F(TNAudioPlayerOnADevice, MoreThanThreeSecondsOfSilentOutputStopTheDevice)
{
    feed(10, true);
    ASSERT_TRUE(deviceRuns());
    // The tone leaves the output about 0.37 s + 10 periods after it started;
    // three seconds of silence after that, the device stops.
    feed(int((3.0 + 0.2) * kRate / kFrames), false);
    EXPECT_TRUE(deviceRuns());
    feed(int(0.5 * kRate / kFrames), false);
    EXPECT_FALSE(deviceRuns());
    EXPECT_FALSE(player->isStarted());
}

TEST_F(TNAudioPlayerOnADevice, AsTheDefaultDeviceItPlaysAtUnity)
{
    test.makeDefaultOutput("Headphones");
    feed(86, true);
    feed(40, false);
    auto samples = recorded();
    const size_t first = firstAudibleFrame(samples);
    ASSERT_NE(first, SIZE_MAX);
    std::vector<float> window(samples.begin() + 2 * (first + 22050), samples.begin() + 2 * (first + 22050 + 4400));
    EXPECT_NEAR(amplitudeAt(window, 2, 0, kToneHz, kRate), 0.5, 0.01);
}

TEST_F(TNAudioPlayerOnADevice, AfterThePlayerIsGoneTheDeviceHearsNothingOfIt)
{
    feed(86, true);
    ASSERT_TRUE(deviceRuns());
    recorded();
    player.reset();
    feed(86, true);   // what the producer would still send goes nowhere
    auto samples = recorded();
    EXPECT_EQ(firstAudibleFrame(samples), SIZE_MAX);
}

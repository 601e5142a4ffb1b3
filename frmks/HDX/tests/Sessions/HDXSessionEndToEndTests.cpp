// HDXSessionEndToEndTests: a session runner that taps a simulated application's tone on one device and plays it, through a private aggregate, on another, recorded and measured; and the taps made again when the tapped device changes rate or the audio service restarts.
#include "HDXAudioAggregateContext.h"
#include "HDXCATapNode.h"
#include "HDXCaptureTarget.h"
#include "HDXDispatchQueue.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXSessionRunner.h"

#include "../Devices/DeviceTestWorld.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/System/Privacy.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;

namespace {

// The application plays to the speakers; the session plays what it taps to the headphones.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRates": [44100, 48000], "output": {"streams": [{"channels": 2}]}},
    {"uid": "Headphones", "name": "Headphones", "transport": "usb ", "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

constexpr double kRate = 48000;
// 18 cycles of 512 frames: a whole number of 1 kHz periods.
constexpr size_t kMeasuredFrames = 9216;

// What the tap node hands its IO block, kept for the output node of the same cycle.
class Relay {
public:
    void put(const HDXBuffer& buffer)
    {
        std::lock_guard lock(m_mutex);
        m_samples.assign(buffer.samples(), buffer.samples() + buffer.sampleCount());
    }
    void take(HDXBuffer& buffer)
    {
        std::lock_guard lock(m_mutex);
        std::copy_n(m_samples.begin(), std::min(m_samples.size(), size_t(buffer.sampleCount())), buffer.samples());
    }

private:
    std::mutex m_mutex;
    std::vector<float> m_samples;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HDXSource source;
        source.setExclusive(false);
        source.setMutingMode("never");
        auto player = HDXProcess::initWithReference(*HDXProcessReference::initWithString("{\"pid\":501}"));
        auto target = HDXCaptureTarget::initWithDevice(world.device("Speakers", false),
            {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))},
            {HDXProcessList{player}, {}}, source);
        tap = HDXCATapNode::initWithTarget(target, 2, [relay = relay](uint64_t, HDXBuffer& buffer) { relay->put(buffer); });
        ASSERT_NE(tap, nullptr);
        runner->queue()->dispatchSync([&] { runner->addDeviceNode(tap); });
        runner->addDevice(world.device("Headphones", false), 2, std::nullopt,
            [relay = relay](uint64_t, HDXBuffer& buffer) { relay->take(buffer); });
    }
    void TearDown() override
    {
        runner->stop();
        world.world.runUntilIdle();
        runner.reset();
        tap.reset();
        world.world.runUntilIdle();
        platform::system::Privacy::shared().reset();
    }
    std::shared_ptr<HDXAudioAggregateContext> aggregate()
    {
        std::shared_ptr<HDXAudioAggregateContext> context;
        runner->queue()->dispatchSync([&] { context = std::dynamic_pointer_cast<HDXAudioAggregateContext>(runner->context()); });
        return context;
    }
    // What the headphones play over `kMeasuredFrames` from a fresh start, interleaved; empty when it falls short.
    std::vector<float> heardOnHeadphones()
    {
        const AudioObjectID headphones = world.id("Headphones");
        world.world.advance(40ms);   // The first cycles carry the buffers from before the start.
        world.hal->io().setRecording(headphones, true);
        world.world.advance(250ms);
        const auto recorded = world.hal->io().takeRecording(headphones);
        world.hal->io().setRecording(headphones, false);
        std::vector<float> heard;
        for (const auto& cycle : recorded) {
            if (cycle.streams.size() != 1)
                return {};
            heard.insert(heard.end(), cycle.streams[0].begin(), cycle.streams[0].end());
        }
        if (heard.size() < kMeasuredFrames * 2)
            return {};
        heard.resize(kMeasuredFrames * 2);
        return heard;
    }

    // Taps need the user's permission to capture audio.
    const bool granted = [] {
        platform::system::Privacy::shared().reset();
        platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
        return true;
    }();
    devices_test::DeviceTestWorld world{kWorld};
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    std::shared_ptr<HDXCATapNode> tap;
    std::shared_ptr<HDXSessionRunner> runner = HDXSessionRunner::init();
};

} // namespace

TEST_F(EndToEndTest, AnApplicationsToneTappedOnOneDevicePlaysThroughAnAggregateOnAnother)
{
    ZLLogCapture lines;
    runner->start();
    auto context = aggregate();
    ASSERT_NE(context, nullptr) << ::testing::PrintToString(lines.texts());
    EXPECT_EQ(context->composition().clockSourceUID, std::optional<std::string>("Headphones"));
    EXPECT_EQ(runner->activeDevices(), HDXDeviceSet{world.device("Headphones", false)}) << "the tapped device is not active";

    const std::vector<float> heard = heardOnHeadphones();
    ASSERT_FALSE(heard.empty()) << "the headphones played one stream for the whole stretch";
    for (size_t channel : {0u, 1u}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(decibels(amplitudeAt(heard, 2, channel, 1000, kRate)), -6.0, 0.1);
        EXPECT_LT(amplitudeAt(heard, 2, channel, 3000, kRate), 1e-3) << "nothing else is heard";
    }
}

TEST_F(EndToEndTest, ANewRateOfTheTappedDeviceMakesNewTapsForTheNextContext)
{
    runner->start();
    const auto before = tap->deviceUIDs();
    ZLLogCapture lines;
    const Float64 rate = 44100;
    const AudioObjectPropertyAddress nominalRate {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    ASSERT_EQ(AudioObjectSetPropertyData(world.id("Speakers"), &nominalRate, 0, nullptr, sizeof rate, &rate), kAudioHardwareNoError);
    ASSERT_TRUE(world.world.advanceUntil([&] { return lines.contains("Added <HDXAudioAggregateContext"); }, 1s));
    const auto texts = lines.texts();
    const auto forced = std::count_if(texts.begin(), texts.end(),
        [](const std::string& text) { return text.find("Forcing reset due to") != std::string::npos; });
    EXPECT_EQ(forced, 1);
    EXPECT_TRUE(lines.contains("sample rate change (48kHz -> 44.1kHz)"));
    EXPECT_NE(tap->deviceUIDs(), before) << "the taps were made again";
    auto context = aggregate();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->composition().tapUIDs, tap->deviceUIDs()) << "the new context uses the new taps";
}

// A restart of the audio service takes every tap and aggregate the process made with it, and the tapped device
// comes back under its UID, so no device change calls for new taps: the restart itself does.
TEST_F(EndToEndTest, ARestartOfTheAudioServiceMakesTheTapsAndTheAggregateAgainAndTheToneIsHeardThroughThem)
{
    runner->start();
    const auto first = aggregate();
    ASSERT_NE(first, nullptr);
    const auto before = tap->deviceUIDs();
    // What the next service holds of the last one's: nothing this process made.
    for (AudioObjectID made : world.hal->taps())
        ASSERT_TRUE(world.hal->removeTap(made));
    ASSERT_EQ(world.hal->destroyAggregateDevice(first->deviceID()), kAudioHardwareNoError);
    ZLLogCapture lines;
    world.hal->restartService();
    ASSERT_TRUE(world.world.advanceUntil([&] { return lines.contains("Added <HDXAudioAggregateContext"); }, 1s))
        << ::testing::PrintToString(lines.texts());
    EXPECT_NE(tap->deviceUIDs(), before) << "the taps were made again";
    EXPECT_EQ(world.hal->taps().size(), tap->deviceUIDs().size());
    const auto context = aggregate();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->composition().tapUIDs, tap->deviceUIDs()) << "the new context uses the new taps";
    const std::vector<float> heard = heardOnHeadphones();
    ASSERT_FALSE(heard.empty()) << "the headphones played one stream for the whole stretch";
    EXPECT_NEAR(decibels(amplitudeAt(heard, 2, 0, 1000, kRate)), -6.0, 0.1) << "the tone is heard through the new taps";
}

// HDXSessionEndToEndTests: a session runner that taps a simulated application's tone on one device and plays it, through a private aggregate, on another, recorded and measured.
#include "HDXAudioAggregateContext.h"
#include "HDXCATapNode.h"
#include "HDXCaptureTarget.h"
#include "HDXDispatchQueue.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXSessionRunner.h"

#include "../Devices/DeviceTestWorld.h"
#include "ZLLogCapture.h"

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
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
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

} // namespace

TEST(HDXSessionEndToEnd, AnApplicationsToneTappedOnOneDevicePlaysThroughAnAggregateOnAnother)
{
    platform::system::Privacy::shared().reset();
    platform::system::Privacy::shared().setDecision("kTCCServiceAudioCapture", platform::system::Privacy::Decision::Granted);
    devices_test::DeviceTestWorld world(kWorld);
    auto relay = std::make_shared<Relay>();

    HDXSource source;
    source.setExclusive(false);
    source.setMutingMode("never");
    auto player = HDXProcess::initWithReference(*HDXProcessReference::initWithString("{\"pid\":501}"));
    auto target = HDXCaptureTarget::initWithDevice(world.device("Speakers", false),
        {HDXChannelMapping::create(HDXChannel(1), HDXChannel(1)), HDXChannelMapping::create(HDXChannel(2), HDXChannel(2))},
        {HDXProcessList{player}, {}}, source);
    auto tap = HDXCATapNode::initWithTarget(target, 2, [relay](uint64_t, HDXBuffer& buffer) { relay->put(buffer); });
    ASSERT_NE(tap, nullptr);

    auto runner = HDXSessionRunner::init();
    runner->queue()->dispatchSync([&] { runner->addDeviceNode(tap); });
    runner->addDevice(world.device("Headphones", false), 2, std::nullopt, [relay](uint64_t, HDXBuffer& buffer) { relay->take(buffer); });
    ZLLogCapture lines;
    runner->start();
    std::shared_ptr<HDXAudioAggregateContext> aggregate;
    runner->queue()->dispatchSync([&] { aggregate = std::dynamic_pointer_cast<HDXAudioAggregateContext>(runner->context()); });
    ASSERT_NE(aggregate, nullptr) << ::testing::PrintToString(lines.texts());
    EXPECT_EQ(aggregate->composition().clockSourceUID, std::optional<std::string>("Headphones"));
    EXPECT_EQ(runner->activeDevices(), HDXDeviceSet{world.device("Headphones", false)}) << "the tapped device is not active";

    const AudioObjectID headphones = world.id("Headphones");
    world.world.advance(40ms);   // The first cycles carry the buffers from before the start.
    world.hal->io().setRecording(headphones, true);
    world.world.advance(250ms);
    const auto recorded = world.hal->io().takeRecording(headphones);
    world.hal->io().setRecording(headphones, false);
    runner->stop();
    world.world.runUntilIdle();

    std::vector<float> heard;
    for (const auto& cycle : recorded) {
        ASSERT_EQ(cycle.streams.size(), 1u);
        heard.insert(heard.end(), cycle.streams[0].begin(), cycle.streams[0].end());
    }
    ASSERT_GE(heard.size(), kMeasuredFrames * 2);
    heard.resize(kMeasuredFrames * 2);
    for (size_t channel : {0u, 1u}) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(decibels(amplitudeAt(heard, 2, channel, 1000, kRate)), -6.0, 0.1);
        EXPECT_LT(amplitudeAt(heard, 2, channel, 3000, kRate), 1e-3) << "nothing else is heard";
    }
    runner.reset();
    tap.reset();
    world.world.runUntilIdle();
    platform::system::Privacy::shared().reset();
}

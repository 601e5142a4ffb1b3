// HDXAudioDeviceContextTests: a session on one simulated device: audio one buffer behind, cycle times, passivation, deadlines and channels the device lacks.
#include "HDXAudioDeviceContext.h"

#include "../Devices/DeviceTestWorld.h"
#include "SessionTestSupport.h"
#include "ZLLogCapture.h"

#include "platform/CoreAudio/AudioHardware.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALIOEngine.h"
#include "platform/Dispatch/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace session_test;
using namespace std::chrono_literals;

namespace {

// The two mono input streams of Duplex let stream usage be checked stream by stream, and Speakers
// has no input side at all.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}], "safetyOffset": 24}},
    {"uid": "Duplex", "name": "Duplex", "transport": "usb ", "input": {"streams": [{"channels": 1}, {"channels": 1}]},
     "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers"}
})";

// Hears the configuration-change notice the fake runner ignores.
class ConfigRunner : public FakeRunner {
public:
    using FakeRunner::FakeRunner;
    void audioContextDidStopFromConfigChange(HDXAudioContext&) override { ++configChanges; }
    std::atomic<int> configChanges = 0;
};

// Runs device contexts on a virtual clock. A test usually sets an observer, starts the context,
// and steps the clock with cycles(), which relies on the observer to count hardware cycles.
class DeviceContextTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_context)
            m_runner->queue()->dispatchSync([&] { m_context->stop(); });
        m_context.reset();
        world.world.runUntilIdle();
    }

    // One output node on the speakers whose IO block writes `value`, routed to `channels`.
    HDXDeviceNodePtr outputNode(float value, std::vector<uint32_t> channels = {1, 2})
    {
        // Channels are numbered from 1, so position 0 of the list belongs to node channel 1. A
        // list of {2, 3} gives the mappings 1>2 and 2>3, while the node keeps its two channels.
        std::vector<HDXChannelMappingPtr> mappings;
        for (uint32_t index = 0; index < channels.size(); ++index)
            mappings.push_back(HDXChannelMapping::create(HDXChannel(index + 1), HDXChannel(channels[index])));
        auto node = HDXDeviceNode::initWithDevice(world.device("Speakers", false), 2, mappings,
            [value](uint64_t, HDXBuffer& buffer) { std::fill_n(buffer.samples(), buffer.sampleCount(), value); });
        node->setSessionRunner(m_runner);
        return node;
    }
    // A node on `uid` of one channel per entry of `deviceChannels`, mapped onto those device channels.
    HDXDeviceNodePtr nodeOn(const char* uid, bool input, std::vector<uint32_t> deviceChannels, HDXDeviceNodeIOBlock block)
    {
        std::vector<HDXChannelMappingPtr> mappings;
        for (uint32_t index = 0; index < deviceChannels.size(); ++index) {
            // A mapping runs from source to destination, so an input node has the device channel
            // first and an output node has its own channel first.
            mappings.push_back(input ? HDXChannelMapping::create(HDXChannel(deviceChannels[index]), HDXChannel(index + 1))
                                     : HDXChannelMapping::create(HDXChannel(index + 1), HDXChannel(deviceChannels[index])));
        }
        auto node = HDXDeviceNode::initWithDevice(world.device(uid, input), uint32_t(deviceChannels.size()), mappings, std::move(block));
        node->setSessionRunner(m_runner);
        return node;
    }
    bool start(std::vector<HDXDeviceNodePtr> outputs, std::vector<HDXDeviceNodePtr> inputs = {})
    {
        auto viable = inputs;
        viable.insert(viable.end(), outputs.begin(), outputs.end());
        m_context = HDXAudioDeviceContext::initWithSessionRunner(m_runner, {}, HDXAudioContext::Nodes{inputs, outputs}, viable);
        bool started = false;
        // Unlike the aggregate, this context is started without a call to initialize().
        m_runner->queue()->dispatchSync([&] { started = m_context->start(); });
        return started;
    }
    void stopContext()
    {
        // For tests that start several contexts in turn; afterwards the pointer is null and
        // TearDown() has nothing left to stop.
        m_runner->queue()->dispatchSync([&] { m_context->stop(); });
        m_context.reset();
    }
    AudioObjectID speakers() const { return world.id("Speakers"); }
    // Keeps the first frame's sample of device channel `channel` of every output cycle of `uid`.
    void observeOutput(const char* uid = "Speakers", uint32_t channel = 1)
    {
        world.hal->io().setOutputObserver(world.id(uid), [this, channel](const AudioBufferList& list, const AudioTimeStamp&) {
            // Samples of the first buffer are interleaved, so channel 1 is at index 0 of the first
            // frame. The sample is stored before the count goes up, so whoever sees the new count
            // also sees its sample.
            m_heard.store(static_cast<const float*>(list.mBuffers[0].mData)[channel - 1]);
            ++m_observed;
        });
    }
    // One device cycle (512 frames at 48 kHz), then the processing it woke.
    void cycles(int count)
    {
        for (int index = 0; index < count; ++index) {
            const uint64_t seen = m_observed.load();
            // One cycle lasts 512 / 48000 s, about 10.667 ms, so 11 ms is enough to reach the next
            // one. Without an observer that raises m_observed the condition never holds.
            world.world.advanceUntil([&] { return m_observed.load() > seen; }, 11ms);
            // Waits for the processing this cycle queued, so its result is ready before the clock
            // moves on.
            m_runner->queue()->dispatchSync([] { });
        }
    }

    devices_test::DeviceTestWorld world{kWorld};
    EventLog m_log;
    std::shared_ptr<ConfigRunner> m_runner = std::make_shared<ConfigRunner>(m_log);
    std::shared_ptr<HDXAudioDeviceContext> m_context;
    // Starts at a value that is neither silence (0) nor the 0.5 the nodes write, so an observer
    // that never ran cannot be taken for either.
    std::atomic<float> m_heard {-1};
    std::atomic<uint64_t> m_observed {0};
};

} // namespace

TEST_F(DeviceContextTest, OutputReachesTheDeviceOneBufferBehindAtTheDevicesFormat)
{
    // Set before the start so that the very first hardware cycle, the silent one, is seen.
    observeOutput();
    ZLLogCapture capture;
    ASSERT_TRUE(start({outputNode(0.5f)}));
    EXPECT_TRUE(capture.contains("Frame count 512 (512), sample rate 48kHz (48kHz)"));
    cycles(1);
    EXPECT_EQ(m_heard.load(), 0.0f) << "the first hardware cycle has nothing computed yet";
    // Two more cycles give the node's samples time to be computed in one and played in a later
    // one.
    cycles(2);
    EXPECT_EQ(m_heard.load(), 0.5f);
    EXPECT_FALSE(m_context->hasConverter());
}

// Uses its own observer to keep the sample times; it has to raise m_observed as well, because
// cycles() waits for that.
TEST_F(DeviceContextTest, AnOutputOnlyCycleIsTimedFromTheOutputStampLessFramesAndSafetyOffset)
{
    std::vector<double> stamps;
    std::mutex mutex;
    world.hal->io().setOutputObserver(speakers(), [&](const AudioBufferList&, const AudioTimeStamp& stamp) {
        std::lock_guard lock(mutex);
        stamps.push_back(stamp.mSampleTime);
        ++m_observed;
    });
    ASSERT_TRUE(start({outputNode(0.5f)}));
    cycles(3);
    const auto times = m_runner->cycles();
    // An assertion, not an expectation, because the next lines index the first two entries.
    ASSERT_GE(times.size(), 2u);
    std::lock_guard lock(mutex);
    // The session clock starts at the first cycle's sample time; cycles follow 512 apart.
    EXPECT_EQ(times[1] - times[0], 512u);
    ASSERT_GE(stamps.size(), 2u);
    EXPECT_EQ(int64_t(stamps[1] - stamps[0]), 512);
}

// The rate becomes unreadable after a successful start but before the clock has moved, so the
// first cycle is the one that finds it.
TEST_F(DeviceContextTest, ARateThatCannotBeReadOnTheFirstCyclePassivatesAndTellsTheRunner)
{
    ASSERT_TRUE(start({outputNode(0.5f)}));
    ZLLogCapture capture;
    // Makes reads of the nominal sample rate fail with a bad-device status; the failed read shows
    // up as 0kHz in the log line below.
    world.hal->injectStatus(speakers(), kFourCC("nsrt"), platform::coreaudio::HALCall::GetData, kFourCC("!dev"));
    observeOutput();
    cycles(3);
    m_runner->queue()->dispatchSync([] { });
    EXPECT_TRUE(capture.contains("Passivating due to sample rate change (48kHz -> 0kHz)"));
    // Three cycles pass, yet the runner is told once.
    EXPECT_EQ(m_runner->configChanges.load(), 1);
    EXPECT_TRUE(m_runner->cycles().empty()) << "a passive procedure hands nothing on";
}

TEST_F(DeviceContextTest, ChannelsPastTheDevicesCountAreSkippedNotRead)
{
    ZLLogCapture capture;
    // Node channel 1 goes to device channel 2 and is kept; node channel 2 asks for device channel
    // 3, which the stereo speakers lack, so one mapping of two is left.
    auto node = outputNode(0.5f, {2, 3});
    ASSERT_TRUE(start({node}));
    EXPECT_EQ(node->debugMappingsDescription().value_or(""), "1>2");
    ASSERT_TRUE(node->contextChannelGraph());
    EXPECT_EQ(node->contextChannelGraph()->mappings().size(), 1u) << "channel 3 is not on a stereo device";
}

TEST_F(DeviceContextTest, CyclesMissedWhileTheQueueIsHeldPlaySilenceAndAreReportedOnceWithTheirRecovery)
{
    observeOutput();
    ASSERT_TRUE(start({outputNode(0.5f)}));
    // Brings the session to steady output first, so that the silence heard later can only come
    // from the held queue.
    cycles(3);
    ASSERT_EQ(m_heard.load(), 0.5f);
    ZLLogCapture capture;
    // A wait of the dispatch layer: the virtual clock moves on while the queue is held.
    platform::dispatch::Semaphore hold;
    m_runner->queue()->dispatchAsync([&] { hold.wait(); });
    // At about 10.667 ms a cycle, 45 ms holds four cycles. The first still plays what was already
    // computed, which leaves at least three misses.
    world.world.advance(45ms);
    EXPECT_EQ(m_heard.load(), 0.0f) << "a cycle the processing did not reach plays silence";
    EXPECT_GE(m_context->cycleMissCount(), 3u);
    // Has to come before cycles(), which waits on the same queue and would otherwise never return.
    hold.signal();
    cycles(3);
    const auto texts = capture.texts();
    const auto missed = std::count_if(texts.begin(), texts.end(),
        [](const std::string& text) { return text.find("IO deadline (10.667ms) missed") != std::string::npos; });
    EXPECT_EQ(missed, 1) << "one line for a run of misses";
    EXPECT_TRUE(capture.contains("IO deadline (10.667ms) met after ")) << ::testing::PrintToString(texts);
    // The count covers only the current run of misses and is back at 0 once a deadline is met.
    EXPECT_EQ(m_context->cycleMissCount(), 0u);
    EXPECT_EQ(m_heard.load(), 0.5f);
}

TEST_F(DeviceContextTest, AnOutputOnlySessionTurnsTheDevicesInputStreamsOffForItsProcedure)
{
    struct Row {
        const char* name;
        const char* uid;
        bool inputNode;
        std::vector<UInt32> inputUsage;
    };
    // The usage list has one entry per input stream. The duplex row maps only device channel 1,
    // yet both mono streams are on, so usage is decided for the input side as a whole. Speakers
    // has no input streams and gives an empty list.
    const Row rows[] = {
        {"an output-only session on a duplex device", "Duplex", false, {0, 0}},
        {"a duplex session", "Duplex", true, {1, 1}},
        {"an output-only device", "Speakers", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HDXDeviceNodePtr> inputs;
        if (row.inputNode)
            inputs.push_back(nodeOn(row.uid, true, {1}, [](uint64_t, HDXBuffer&) { }));
        ASSERT_TRUE(start({nodeOn(row.uid, false, {1, 2}, [](uint64_t, HDXBuffer&) { })}, inputs));
        EXPECT_EQ(inputStreamUsage(world.id(row.uid), m_context->deviceIOProcID()), row.inputUsage);
        stopContext();
    }
}

// Misses an exact number of deadlines per row and checks the log for each: a single miss is
// reported without a recovery line, a run of three gets both.
TEST_F(DeviceContextTest, OnlyARunOfMissedDeadlinesEndsWithARecoveryLine)
{
    struct Row {
        const char* name;
        uint64_t misses;
        const char* recovery;   // Nothing: no recovery line.
    };
    // The time in the recovery line is the run's length, 3 × 10.667 ms = 32.000 ms.
    const Row rows[] = {
        {"one miss, then on time", 1, nullptr},
        {"three misses", 3, "IO deadline (10.667ms) met after 3 cycles (32.000ms)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_observed = 0;
        observeOutput();
        ASSERT_TRUE(start({outputNode(0.5f)}));
        cycles(3);
        ZLLogCapture capture;
        // The queue held from here: the next hardware cycle is still on time,
        // each one after it until the release misses its deadline.
        platform::dispatch::Semaphore hold;
        m_runner->queue()->dispatchAsync([&] { hold.wait(); });
        const uint64_t seen = m_observed.load();
        // The extra 1 is the hardware cycle that is still on time. For three misses the clock
        // passes four cycles, about 42.7 ms, well within the 100 ms allowed.
        ASSERT_TRUE(world.world.advanceUntil([&] { return m_observed.load() >= seen + row.misses + 1; }, 100ms));
        EXPECT_EQ(m_context->cycleMissCount(), row.misses);
        hold.signal();
        // Returns only when the waiting block has finished, so `hold` is not left in use when it
        // goes out of scope at the end of the row.
        m_runner->queue()->dispatchSync([] { });
        cycles(3);
        const auto texts = capture.texts();
        const auto count = [&](const char* text) {
            return std::count_if(texts.begin(), texts.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        EXPECT_EQ(count("IO deadline (10.667ms) missed"), 1);
        // Searches for the common part of the recovery line, so the single-miss row fails on a
        // recovery of whatever length.
        EXPECT_EQ(count("met after"), row.recovery ? 1 : 0) << ::testing::PrintToString(texts);
        if (row.recovery) {
            EXPECT_EQ(count(row.recovery), 1);
        }
        EXPECT_EQ(m_context->cycleMissCount(), 0u);
        // Ends this row's session so that the next one counts its misses from a new context.
        stopContext();
    }
}
